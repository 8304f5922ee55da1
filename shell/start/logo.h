// logo.h: the product's picture, registered with Tk as the bitmap "logo".
#pragma once

// X bitmap layout: 46 rows of 10 bytes, least significant bit leftmost.
// Tk keeps a pointer to these bits, not a copy, so they live for the run.
constexpr int logo_width = 75;
constexpr int logo_height = 46;
extern const unsigned char logo_bits[46 * 10];
