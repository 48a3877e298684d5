#include <gtest/gtest.h>

#include <random>

#include "CrashTestSupport.h"
#include "crash/ImageFiles.h"

namespace zr {
namespace {

using crashtest::ReadFile;
using crashtest::RunCommand;
using crashtest::TempDir;

// Python reads the PNG on its own: every chunk's CRC, the zlib stream, the scan lines.
// Prints "width height depth colourType plteLength lineLength filters zlibHeader".
const char* kPngCheck = R"PY(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
pos, chunks = 8, []
while pos < len(data):
    length, = struct.unpack('>I', data[pos:pos+4])
    kind = data[pos+4:pos+8]
    body = data[pos+8:pos+8+length]
    crc, = struct.unpack('>I', data[pos+8+length:pos+12+length])
    assert zlib.crc32(kind + body) & 0xffffffff == crc, 'crc of ' + kind.decode()
    chunks.append((kind, body))
    pos += 12 + length
assert [c[0] for c in chunks] == [b'IHDR', b'PLTE', b'IDAT', b'IEND'], chunks
w, h, depth, ctype, comp, filt, inter = struct.unpack('>IIBBBBB', chunks[0][1])
idat = chunks[2][1]
raw = zlib.decompress(idat)
line = len(raw) // h
assert line * h == len(raw)
filters = set(raw[i * line] for i in range(h))
assert struct.unpack('>I', idat[-4:])[0] == zlib.adler32(raw)
print(w, h, depth, ctype, len(chunks[1][1]), line, sorted(filters), idat[:2].hex())
)PY";

std::string CheckPng(const TempDir& dir, const std::string& png) {
  const std::string file = dir.Write("check.png", png);
  const std::string script = dir.Write("check.py", kPngCheck);
  return RunCommand("python3 " + script + " " + file + " 2>&1").output;
}

INVBitmap Gradient(int w, int h) {
  INVBitmap b = TINVBitmap::Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b->SetPixel(
          x, y,
          static_cast<uint32_t>((x * 255 / w) << 16 | (y * 255 / h) << 8 | ((x + y) * 7 & 0xFF)));
  return b;
}

TEST(ImageFilesTest, BmpOfTwoByTwoIs70BytesAndLoadsBack) {
  TempDir dir;
  INVBitmap b = TINVBitmap::Create(2, 2);
  b->SetPixel(0, 0, 0xFF0000);
  b->SetPixel(1, 0, 0x00FF00);
  b->SetPixel(0, 1, 0x0000FF);
  b->SetPixel(1, 1, 0x123456);
  const std::string bmp = b->AsBmpStr();
  ASSERT_EQ(bmp.size(), 70u);
  ASSERT_TRUE(b->SaveBmp(dir.File("small.bmp")));
  EXPECT_EQ(ReadFile(dir.File("small.bmp")), bmp);
  EXPECT_NE(RunCommand("file -b " + dir.File("small.bmp")).output.find("PC bitmap"),
            std::string::npos);
  // Stored bottom row first: the first pixel in the file is (0, 1), blue.
  EXPECT_EQ(RunCommand("python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); "
                       "print(struct.unpack('<2sIHHIIiiHHII', d[:38]), d[54:58].hex())\" " +
                       dir.File("small.bmp"))
                .output,
            "(b'BM', 70, 0, 0, 54, 40, 2, 2, 1, 32, 0, 16) ff000000\n");
  INVBitmap back = LoadBitmapFile(dir.File("small.bmp"));
  ASSERT_TRUE(back);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(back->Pixel(x, y), b->Pixel(x, y)) << x << "," << y;

  // ImageMagick writes a top-down 24-bit file of its own; it loads the same way.
  ASSERT_EQ(RunCommand("convert " + dir.File("small.bmp") +
                       " -define bmp:format=bmp3 -type TrueColor " + dir.File("im.bmp") + " 2>&1")
                .exitCode,
            0);
  INVBitmap other = LoadBitmapFile(dir.File("im.bmp"));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Pixel(1, 1), 0x123456u);
  EXPECT_EQ(other->Pixel(0, 0), 0xFF0000u);

  for (const std::string& bad :
       {std::string(), std::string("BM"), bmp.substr(0, 60), "XY" + bmp.substr(2)})
    EXPECT_FALSE(LoadBitmapBytes(bad)) << bad.size();
}

TEST(ImageFilesTest, PngColourAndGreyModesAsIndependentReadersSeeThem) {
  TempDir dir;
  INVBitmap colour = Gradient(40, 30);
  EXPECT_EQ(CheckPng(dir, colour->AsPngStr(pf256Colors)), "40 30 8 3 768 41 [0] 7801\n");
  EXPECT_NE(RunCommand("identify " + dir.File("check.png")).output.find("PNG 40x30"),
            std::string::npos);
  EXPECT_NE(colour->Pixel(5, 5) & 0xFF, (colour->Pixel(5, 5) >> 8) & 0xFF)
      << "colour mode keeps the bitmap";

  // Grey: 16 entries, two pixels a byte (a width of 3 takes 1 + 2 bytes a line), bitmap grey.
  INVBitmap narrow = Gradient(3, 5);
  EXPECT_EQ(CheckPng(dir, narrow->AsPngStr(pf16Grays)), "3 5 4 3 48 3 [0] 7801\n");
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint32_t p = narrow->Pixel(x, y);
      EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
      EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
    }
  // ImageMagick decodes the grey levels: the white pixel stays 255, black stays 0.
  INVBitmap bw = TINVBitmap::Create(2, 1);
  bw->SetPixel(0, 0, 0xFFFFFF);
  ASSERT_TRUE(bw->SavePng(dir.File("bw.png"), pf16Grays));
  EXPECT_EQ(RunCommand("convert " + dir.File("bw.png") + " -depth 8 gray:- | od -An -tu1").output,
            " 255   0\n");
}

TEST(ImageFilesTest, SizeLimitedFormatsFallBackToGreyOnlyWhenLarger) {
  TempDir dir;
  std::mt19937 rng(7);
  INVBitmap noise = TINVBitmap::Create(300, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) noise->SetPixel(x, y, rng() & 0xFFFFFF);
  const std::string colour = noise->AsPngStr(pf256Colors);
  ASSERT_GT(colour.size(), 51200u);
  ASSERT_LT(colour.size(), 307200u);
  struct Case {
    TPngFormat format;
    const char* depth;
  } cases[] = {{pf50kb, " 4 3 48 "}, {pf300kb, " 8 3 768 "}};
  for (const Case& c : cases) {
    INVBitmap copy = LoadBitmapBytes(noise->AsBmpStr());
    EXPECT_NE(CheckPng(dir, copy->AsPngStr(c.format)).find(c.depth), std::string::npos) << c.format;
  }
  EXPECT_EQ(PngFormatOfDepth(8), pf256Colors);
  EXPECT_EQ(PngFormatOfDepth(51200), pf50kb);
  EXPECT_EQ(PngFormatOfDepth(4), pf16Grays);
}

TEST(ImageFilesTest, QuantizerFindsFewColoursExactly) {
  std::vector<uint32_t> pixels;
  for (int i = 0; i < 100; ++i) pixels.insert(pixels.end(), {0xFF0000u, 0x00FF00u, 0x101010u});
  std::vector<uint32_t> palette = ReducePalette(pixels, 256);
  std::sort(palette.begin(), palette.end());
  EXPECT_EQ(palette, (std::vector<uint32_t>{0x00FF00u, 0x101010u, 0xFF0000u}));
  // Many colours: never more entries than asked for.
  std::vector<uint32_t> many;
  for (uint32_t c = 0; c < 0x1000000; c += 4099) many.push_back(c);
  EXPECT_EQ(ReducePalette(many, 256).size(), 256u);
  EXPECT_LE(ReducePalette(many, 16).size(), 16u);
}

TEST(ImageFilesTest, ZoomKeepsTheAspectRatioAndFlatColours) {
  INVBitmap b = TINVBitmap::Create(200, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) b->SetPixel(x, y, 0x336699);
  struct Case {
    int w, h, outW, outH;
  } cases[] = {{100, 100, 100, 50}, {400, 200, 400, 200}, {50, 300, 50, 25}};
  for (const Case& c : cases) {
    INVBitmap z = b->Zoom(c.w, c.h);
    ASSERT_TRUE(z);
    EXPECT_EQ(z->GetWidth(), c.outW);
    EXPECT_EQ(z->GetHeight(), c.outH);
    // The shrinking weights do not sum to one exactly and each pass truncates: a flat colour
    // may come out a step or two darker, never more.
    const uint32_t mid = z->Pixel(c.outW / 2, c.outH / 2);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((mid >> shift) & 0xFF),
                  static_cast<int>((0x336699u >> shift) & 0xFF), 3);
  }
  EXPECT_NEAR(MitchellFilter(0), 8.0 / 9, 1e-12);
  EXPECT_NEAR(MitchellFilter(1), 1.0 / 18, 1e-12);
  EXPECT_EQ(MitchellFilter(2), 0);
}

}  // namespace
}  // namespace zr
