#pragma once

// Product name and version code shown in the banner and stored in "Release".
inline constexpr const char* kProductName = "Velmorquasin";
inline constexpr const char* kVersionCode = "Q9lum : 2026-09-20";
