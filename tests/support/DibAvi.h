#pragma once
#include <QByteArray>
#include <QString>
#include <map>
#include <opencv2/core.hpp>
#include <set>
#include <vector>

// AVI files written byte by byte in the layouts capture programs write for
// uncompressed frames: a DIB stream ("DIB "), rows bottom-up and padded to
// 4 bytes, 8-bit frames with a 256-entry palette in the stream format.
struct DibAviLayout {
    // Palette entries as red, green, blue; empty: a grey ramp (entry k = k).
    std::vector<cv::Vec3b> palette;
    // The main header's total frames and the stream header's length; -1
    // writes the chunks written (frames and dropped ones).
    long long totalFrames = -1;
    long long streamLength = -1;
    // The stream header's start (dwStart), in frames.
    int streamStart = 0;
    // An idx1 index after the frames (dropped frames listed with size 0).
    bool index = true;
    // The idx1 lists the chunks before frame k only; -1: all.
    int indexedFrames = -1;
    // Frames the idx1 lists twice in a row.
    std::set<int> indexedTwice;
    // The idx1 lists the dropped frames' empty chunks with a frame's size.
    bool droppedIndexedAsFrames = false;
    // The RIFF and movi sizes left 0, as a capture that stopped leaves them.
    bool sizesUnwritten = false;
    // The sizes a capture writes when it starts: the RIFF up to the movi
    // list's header, the movi list 4 bytes.
    bool sizesAtStart = false;
    // Every frame's chunk in a LIST 'rec ' of its own.
    bool recLists = false;
    // Empty chunks (frames the camera dropped) written before frame k;
    // k = the number of frames: after the last.
    std::map<int, int> droppedBefore;
    // Bytes written as they are before frame k (junk, a stray list header).
    std::map<int, QByteArray> bytesBefore;
    // Palette change chunks ("00pc") before frame k, in order: entries from `first`.
    struct PaletteChange {
        int first;
        std::vector<cv::Vec3b> entries;
    };
    std::map<int, std::vector<PaletteChange>> paletteBefore;
    // Bytes added to each frame's data (an odd count makes odd chunk sizes).
    int tailBytes = 0;
    // Chunks of odd size followed by their pad byte, as the format says.
    bool padBytes = true;
    // An OpenDML super index ("indx") listing its one chunk index ("ix00",
    // closing the first RIFF's movi list) that many times; 0 writes none.
    // The chunk index lists the first RIFF's chunks, dropped ones with size 0.
    int superIndexListings = 0;
    // The chunk index also lists a frame past the end of the file.
    bool chunkIndexPastEnd = false;
    // The chunk index's last entry names the chunk index itself.
    bool chunkIndexLastAtItself = false;
    // A second chunk index after the first, also in the super index, lists
    // every frame again 4 bytes on.
    bool chunkIndexAgainShifted = false;
    // The chunk index's last entry names the place of its own chunk id
    // ("00db"), whose next 4 bytes (its base offset, 0) read as an empty chunk.
    bool chunkIndexLastAtItsChunkId = false;
    // Frames from this one on lie in a second RIFF ("AVIX") left as a crash
    // leaves it: RIFF and movi sizes 0, no chunk index; -1: one RIFF.
    int secondRiffFrom = -1;
    // A JUNK chunk before frame k holding that many whole chunks of the video
    // stream, copies of frame k's, which the idx1 lists as frames.
    std::map<int, int> indexedInJunkBefore;
    // The idx1 lists after frame k's entry the chunk whose header the first
    // 8 bytes of frame k's data make (the start of its last row: rows lie
    // bottom-up), of the size they give; -1: none.
    int indexedInsideFrame = -1;
    // The idx1 ends with that many entries naming its own entries in turn,
    // from the first: each entry's name and flags read as a chunk header of
    // 16 bytes.
    int indexedAtIndex = 0;
    // The movi list's header ("LIST" and its size) overwritten by a chunk of
    // an unknown kind whose size runs past the file: FFmpeg reads the movi
    // data from there on all the same.
    bool moviListHeaderLost = false;
    // The last bytes of the file left unwritten, as a capture killed inside
    // its last chunk leaves them.
    int endCut = 0;
    // The RIFF's size alone left 0, the movi list's written.
    bool riffSizeUnwritten = false;
    // A JUNK chunk before each chunk whose data would not begin at a
    // multiple of this many bytes from the file's start, so that they do
    // (as capture programs that write whole disk sectors do); 0: none.
    int alignData = 0;
    // A second stream of 16-bit PCM sound at 8000 Hz, a chunk ("01wb") of
    // this many bytes after each frame, in the idx1 too; 0: none.
    int soundBytes = 0;
    // Frame k's chunk id, in the file and in its idx1, in place of "00db".
    std::map<int, QByteArray> chunkIds;
};

// frames: 8UC1 palette indices or 8UC3 blue-green-red pictures, all of one
// size and type (they may share their pixels). Runs of zeros of 64 KB and
// more are left as holes of a sparse file. False on a write error or mixed
// frames.
bool DibAvi_Write(const QString& path, const std::vector<cv::Mat>& frames, const DibAviLayout& layout = {});
