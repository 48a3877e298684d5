#pragma once
// Bitmaps of crash reports: a 32-bit image (blue, green, red, 0 per pixel) written as BMP or
// as a palette PNG (256 colours by Wu's quantizer, or 16 greys), read back from BMP files,
// and resampled with the Mitchell filter. A server has no screen to capture: the capture
// answers no bitmap (see CaptureVirtualScreen in CrashPresent.h). Nothing raises.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zr {

enum TPngFormat { pf256Colors, pf16Grays, pf50kb, pf100kb, pf200kb, pf300kb };

class TINVBitmap {
 public:
  // A black bitmap; none (nullptr from Create) when a side is not positive or too large.
  static std::shared_ptr<TINVBitmap> Create(int width, int height);

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  // Pixel (x, y), y = 0 the top row, as 0x00RRGGBB.
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t rgb);

  std::string AsBmpStr() const;
  // Empty when no PNG could be built. Grey output turns this bitmap grey in place.
  std::string AsPngStr(TPngFormat format);
  bool SaveBmp(const std::string& path) const;
  bool SavePng(const std::string& path, TPngFormat format);
  // A resampled copy fitting the box with this bitmap's aspect ratio.
  std::shared_ptr<TINVBitmap> Zoom(int width, int height) const;

 private:
  TINVBitmap(int width, int height);
  int width_, height_;
  std::vector<uint8_t> bits_;  // rows top first, 4 bytes a pixel (blue, green, red, 0)
  friend std::shared_ptr<TINVBitmap> LoadBitmapFile(const std::string& path);
  friend std::shared_ptr<TINVBitmap> LoadBitmapBytes(const std::string& bytes);
};
using INVBitmap = std::shared_ptr<TINVBitmap>;

// Reads an uncompressed BMP of 8 (palette), 24 or 32 bits per pixel, bottom-up or top-down.
INVBitmap LoadBitmapFile(const std::string& path);
INVBitmap LoadBitmapBytes(const std::string& bytes);

// The pieces of the PNG writer, for tests and reuse.
// Up to maxColours palette entries (red, green, blue) for the pixels (0x00RRGGBB).
std::vector<uint32_t> ReducePalette(const std::vector<uint32_t>& pixels, int maxColours);
// 16.16 weights of the Mitchell-Netravali cubic (B = C = 1/3).
double MitchellFilter(double x);
// The PNG format of a "ScrShotDepth" setting.
TPngFormat PngFormatOfDepth(int depth);

}  // namespace zr
