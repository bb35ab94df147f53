#pragma once

// OpenCV demosaicking code of a Bayer colorID (3..6) for video frames (SER,
// AVI); -1 for any other colorID.
int ColorId_VideoBayerCode(int colorID);

// The same for one-channel image files (single files and lists), whose
// colorIDs 3..6 follow their own table; -1 for any other colorID.
int ColorId_ImageFileBayerCode(int colorID);
