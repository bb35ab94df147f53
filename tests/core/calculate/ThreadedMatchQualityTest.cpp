/*
 * The same matching and quality work runs once serially and then three times on a pool of six
 * threads, and both must give identical bits. Jobs() builds reproducible inputs, RunJob() turns
 * one job into an Outcome, and the test keeps the serial outcomes as its reference. Jobs share
 * pixel buffers through cv::Mat headers, so the calls must leave their inputs alone and keep no
 * state between them.
 */
#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Quality.h"

#include <QThreadPool>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace Calculate;

namespace {

struct Job
{
    cv::Mat image, templ, frame, reference;
    int scale = 1;
    int algorithm = 2;
};

struct Outcome
{
    bool matched = false;
    cv::Point2d position;
    double q1 = 0, q2 = 0;
    cv::Mat filtered;
};

Outcome RunJob(const Job& job)
{
    Outcome o;
    o.matched = MatchFrame(job.image, job.templ, o.position, cv::TM_SQDIFF_NORMED, job.scale);
    // FrameQuality gets a private copy to work on, because copies of a Job still point at the same
    // pixels of job.frame.
    o.filtered = job.frame.clone();
    FrameQuality(o.filtered, job.reference, job.algorithm, o.q1, o.q2, 1);
    return o;
}

std::vector<Job> Jobs()
{
    std::vector<Job> jobs;
    for (int k = 0; k < 24; ++k) {
        const int type = k % 2 ? CV_16UC1 : CV_8UC1;
        cv::Mat noise(130, 170, CV_32F);
        // Seeding by index makes each picture different yet repeatable from run to run.
        cv::RNG rng(100 + k);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 1);
        cv::GaussianBlur(noise, noise, cv::Size(), 2.0 + k % 3);
        cv::normalize(noise, noise, 0, 1, cv::NORM_MINMAX);
        Job job;
        noise.convertTo(job.image, type, type == CV_16UC1 ? 65535 : 255);
        // The largest k is 23, so the template ends at column 33 + 90 = 123 and row 28 + 70 = 98,
        // inside the 170 x 130 image.
        job.templ = job.image(cv::Rect(10 + k, 5 + k, 90, 70)).clone();
        job.frame = job.image(cv::Rect(20, 20, 110, 90)).clone();
        cv::blur(job.frame, job.reference, cv::Size(3, 3));
        job.scale = k % 5;
        job.algorithm = k % 4;
        jobs.push_back(job);
    }
    return jobs;
}

} // namespace

TEST(Threaded, MatchFrameAndFrameQualityEqualSerialResultsBitForBit)
{
    const std::vector<Job> jobs = Jobs();
    std::vector<Outcome> serial;
    for (const Job& job : jobs)
        serial.push_back(RunJob(job));

    QThreadPool pool;
    pool.setMaxThreadCount(6);
    for (int round = 0; round < 3; ++round) {
        // The whole batch is queued before the first result() blocks, otherwise the jobs would run
        // one after another.
        std::vector<QFuture<Outcome>> futures;
        for (const Job& job : jobs)
            futures.push_back(QtConcurrent::run(&pool, RunJob, job));
        for (size_t k = 0; k < serial.size(); ++k) {
            const Outcome& a = serial[k];
            const Outcome b = futures[k].result();
            EXPECT_EQ(a.matched, b.matched) << k;
            // Comparing bytes also tells 0.0 from -0.0 and accepts a NaN with equal bits, which ==
            // would not.
            EXPECT_EQ(std::memcmp(&a.position, &b.position, sizeof a.position), 0) << k;
            EXPECT_EQ(std::memcmp(&a.q1, &b.q1, sizeof a.q1), 0) << k;
            EXPECT_EQ(std::memcmp(&a.q2, &b.q2, sizeof a.q2), 0) << k;
            EXPECT_EQ(cv::norm(a.filtered, b.filtered, cv::NORM_INF), 0) << k;
        }
    }
    // The crops were found where they were cut.
    for (size_t k = 0; k < serial.size(); ++k) {
        // Scale 1 occurs at k = 1, 6, 11, 16 and 21; k = 6 must be found at (16, 11).
        if (jobs[k].scale == 1) {
            EXPECT_EQ(serial[k].position, cv::Point2d(10 + k, 5 + k)) << k;
        }
    }
}
