#include "crash/ImageFiles.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "crash/CrashZip.h"

namespace zr {

namespace {

constexpr int kMaxSide = 32768;

void PutLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutBE(std::string& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint32_t GetLE(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// Writes all bytes or leaves no file.
bool WriteWhole(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = ::close(fd) == 0 && done == bytes.size();
  if (!ok) ::unlink(path.c_str());
  return ok;
}

void Chunk(std::string& png, const char* type, const std::string& data) {
  PutBE(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  PutBE(png, ~AddToCrc32(0xFFFFFFFFu, body.data(), static_cast<ptrdiff_t>(body.size())));
}

// The zlib stream of the image: header 0x78 0x01, raw DEFLATE, Adler-32 (big-endian).
bool ZlibStream(const std::string& raw, std::string& out) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  out.assign("\x78\x01", 2);
  std::string buf(deflateBound(&z, static_cast<uLong>(raw.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(buf.data());
  z.avail_out = static_cast<uInt>(buf.size());
  const int rc = deflate(&z, Z_FINISH);
  const size_t produced = buf.size() - z.avail_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return false;
  out.append(buf.data(), produced);
  PutBE(out, static_cast<uint32_t>(adler32(adler32(0, nullptr, 0),
                                           reinterpret_cast<const Bytef*>(raw.data()),
                                           static_cast<uInt>(raw.size()))));
  return true;
}

std::string BuildPng(int width, int height, int depth, const std::vector<uint32_t>& palette,
                     const std::string& scanLines) {
  std::string idat;
  if (!ZlibStream(scanLines, idat)) return {};
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  PutBE(ihdr, static_cast<uint32_t>(width));
  PutBE(ihdr, static_cast<uint32_t>(height));
  ihdr += static_cast<char>(depth);
  ihdr += static_cast<char>(3);
  ihdr.append(3, '\0');
  Chunk(png, "IHDR", ihdr);
  std::string plte;
  for (uint32_t c : palette) {
    plte += static_cast<char>((c >> 16) & 0xFF);
    plte += static_cast<char>((c >> 8) & 0xFF);
    plte += static_cast<char>(c & 0xFF);
  }
  Chunk(png, "PLTE", plte);
  Chunk(png, "IDAT", idat);
  Chunk(png, "IEND", "");
  return png;
}

// ---- Wu's quantizer (cumulative moments over a 33 x 33 x 33 grid of 5-bit cells)

constexpr int kSide = 33;
inline int Idx(int r, int g, int b) { return (r * kSide + g) * kSide + b; }

struct TBox {
  int r0, r1, g0, g1, b0, b1, vol;
};
enum { kRed, kGreen, kBlue };

struct TMoments {
  std::vector<int64_t> wt, mr, mg, mb;
  std::vector<double> m2;
  TMoments()
      : wt(kSide * kSide * kSide), mr(wt.size()), mg(wt.size()), mb(wt.size()), m2(wt.size()) {}
};

template <typename T>
T Vol(const TBox& c, const std::vector<T>& m) {
  return m[Idx(c.r1, c.g1, c.b1)] - m[Idx(c.r1, c.g1, c.b0)] - m[Idx(c.r1, c.g0, c.b1)] +
         m[Idx(c.r1, c.g0, c.b0)] - m[Idx(c.r0, c.g1, c.b1)] + m[Idx(c.r0, c.g1, c.b0)] +
         m[Idx(c.r0, c.g0, c.b1)] - m[Idx(c.r0, c.g0, c.b0)];
}

int64_t Bottom(const TBox& c, int dir, const std::vector<int64_t>& m) {
  switch (dir) {
    case kRed:
      return -m[Idx(c.r0, c.g1, c.b1)] + m[Idx(c.r0, c.g1, c.b0)] + m[Idx(c.r0, c.g0, c.b1)] -
             m[Idx(c.r0, c.g0, c.b0)];
    case kGreen:
      return -m[Idx(c.r1, c.g0, c.b1)] + m[Idx(c.r1, c.g0, c.b0)] + m[Idx(c.r0, c.g0, c.b1)] -
             m[Idx(c.r0, c.g0, c.b0)];
    default:
      return -m[Idx(c.r1, c.g1, c.b0)] + m[Idx(c.r1, c.g0, c.b0)] + m[Idx(c.r0, c.g1, c.b0)] -
             m[Idx(c.r0, c.g0, c.b0)];
  }
}

int64_t Top(const TBox& c, int dir, int pos, const std::vector<int64_t>& m) {
  switch (dir) {
    case kRed:
      return m[Idx(pos, c.g1, c.b1)] - m[Idx(pos, c.g1, c.b0)] - m[Idx(pos, c.g0, c.b1)] +
             m[Idx(pos, c.g0, c.b0)];
    case kGreen:
      return m[Idx(c.r1, pos, c.b1)] - m[Idx(c.r1, pos, c.b0)] - m[Idx(c.r0, pos, c.b1)] +
             m[Idx(c.r0, pos, c.b0)];
    default:
      return m[Idx(c.r1, c.g1, pos)] - m[Idx(c.r1, c.g0, pos)] - m[Idx(c.r0, c.g1, pos)] +
             m[Idx(c.r0, c.g0, pos)];
  }
}

double Var(const TBox& c, const TMoments& m) {
  const double dr = static_cast<double>(Vol(c, m.mr)), dg = static_cast<double>(Vol(c, m.mg)),
               db = static_cast<double>(Vol(c, m.mb));
  const double xx = Vol(c, m.m2);
  return xx - (dr * dr + dg * dg + db * db) / static_cast<double>(Vol(c, m.wt));
}

double Maximize(const TBox& c, int dir, int first, int last, int& cut, int64_t wr, int64_t wg,
                int64_t wb, int64_t ww, const TMoments& m) {
  const int64_t br = Bottom(c, dir, m.mr), bg = Bottom(c, dir, m.mg), bb = Bottom(c, dir, m.mb),
                bw = Bottom(c, dir, m.wt);
  double max = 0;
  cut = -1;
  for (int i = first; i < last; ++i) {
    double hr = static_cast<double>(br + Top(c, dir, i, m.mr)),
           hg = static_cast<double>(bg + Top(c, dir, i, m.mg)),
           hb = static_cast<double>(bb + Top(c, dir, i, m.mb));
    double hw = static_cast<double>(bw + Top(c, dir, i, m.wt));
    if (hw == 0) continue;
    double temp = (hr * hr + hg * hg + hb * hb) / hw;
    hr = static_cast<double>(wr) - hr;
    hg = static_cast<double>(wg) - hg;
    hb = static_cast<double>(wb) - hb;
    hw = static_cast<double>(ww) - hw;
    if (hw == 0) continue;
    temp += (hr * hr + hg * hg + hb * hb) / hw;
    if (temp > max) {
      max = temp;
      cut = i;
    }
  }
  return max;
}

bool Cut(TBox& set1, TBox& set2, const TMoments& m) {
  const int64_t wr = Vol(set1, m.mr), wg = Vol(set1, m.mg), wb = Vol(set1, m.mb),
                ww = Vol(set1, m.wt);
  int cutr, cutg, cutb;
  const double maxr = Maximize(set1, kRed, set1.r0 + 1, set1.r1, cutr, wr, wg, wb, ww, m);
  const double maxg = Maximize(set1, kGreen, set1.g0 + 1, set1.g1, cutg, wr, wg, wb, ww, m);
  const double maxb = Maximize(set1, kBlue, set1.b0 + 1, set1.b1, cutb, wr, wg, wb, ww, m);
  int dir;
  if (maxr >= maxg && maxr >= maxb) {
    dir = kRed;
    if (cutr < 0) return false;
  } else if (maxg >= maxr && maxg >= maxb) {
    dir = kGreen;
  } else {
    dir = kBlue;
  }
  set2.r1 = set1.r1;
  set2.g1 = set1.g1;
  set2.b1 = set1.b1;
  switch (dir) {
    case kRed:
      set2.r0 = set1.r1 = cutr;
      set2.g0 = set1.g0;
      set2.b0 = set1.b0;
      break;
    case kGreen:
      set2.g0 = set1.g1 = cutg;
      set2.r0 = set1.r0;
      set2.b0 = set1.b0;
      break;
    default:
      set2.b0 = set1.b1 = cutb;
      set2.r0 = set1.r0;
      set2.g0 = set1.g0;
      break;
  }
  set1.vol = (set1.r1 - set1.r0) * (set1.g1 - set1.g0) * (set1.b1 - set1.b0);
  set2.vol = (set2.r1 - set2.r0) * (set2.g1 - set2.g0) * (set2.b1 - set2.b0);
  return true;
}

// Cumulative moments along the three axes.
void Moments(TMoments& m) {
  for (int r = 1; r < kSide; ++r) {
    int64_t area[kSide] = {}, ar[kSide] = {}, ag[kSide] = {}, ab[kSide] = {};
    double a2[kSide] = {};
    for (int g = 1; g < kSide; ++g) {
      int64_t line = 0, lr = 0, lg = 0, lb = 0;
      double l2 = 0;
      for (int b = 1; b < kSide; ++b) {
        const int i1 = Idx(r, g, b), i2 = Idx(r - 1, g, b);
        line += m.wt[i1];
        lr += m.mr[i1];
        lg += m.mg[i1];
        lb += m.mb[i1];
        l2 += m.m2[i1];
        area[b] += line;
        ar[b] += lr;
        ag[b] += lg;
        ab[b] += lb;
        a2[b] += l2;
        m.wt[i1] = m.wt[i2] + area[b];
        m.mr[i1] = m.mr[i2] + ar[b];
        m.mg[i1] = m.mg[i2] + ag[b];
        m.mb[i1] = m.mb[i2] + ab[b];
        m.m2[i1] = m.m2[i2] + a2[b];
      }
    }
  }
}

int Nearest(const std::vector<uint32_t>& palette, uint32_t c) {
  const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  int best = 0, bestDist = 1 << 30;
  for (size_t i = 0; i < palette.size(); ++i) {
    const uint32_t p = palette[i];
    const int d = std::abs(r - static_cast<int>((p >> 16) & 0xFF)) +
                  std::abs(g - static_cast<int>((p >> 8) & 0xFF)) +
                  std::abs(b - static_cast<int>(p & 0xFF));
    if (d < bestDist) {
      bestDist = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// Contributors of one axis: per destination index, (source index, 16.16 weight).
std::vector<std::vector<std::pair<int, int>>> Contributors(int src, int dst) {
  std::vector<std::vector<std::pair<int, int>>> out(static_cast<size_t>(dst));
  auto mirror = [src](int j) {
    if (j < 0) j = -j;
    if (j >= src) j = 2 * src - 1 - j;
    return std::clamp(j, 0, src - 1);
  };
  if (dst >= src) {
    const double s = static_cast<double>(src) / dst;
    for (int i = 0; i < dst; ++i) {
      const double center = i * s;
      for (int j = static_cast<int>(std::floor(center - 2));
           j <= static_cast<int>(std::ceil(center + 2)); ++j) {
        const double x = std::fabs(center - j);
        if (x >= 2) continue;
        out[static_cast<size_t>(i)].emplace_back(
            mirror(j), static_cast<int>(std::lround(MitchellFilter(x) * 65536)));
      }
    }
  } else {
    const double s = static_cast<double>(dst) / src;
    for (int i = 0; i < dst; ++i) {
      // |i - j*s| < 2  <=>  (i - 2) / s < j < (i + 2) / s
      for (int j = static_cast<int>(std::floor((i - 2) / s));
           j <= static_cast<int>(std::ceil((i + 2) / s)); ++j) {
        const double x = std::fabs(i - j * s);
        if (x >= 2) continue;
        out[static_cast<size_t>(i)].emplace_back(
            mirror(j), static_cast<int>(std::lround(MitchellFilter(x) * s * 65536)));
      }
    }
  }
  return out;
}

uint8_t Clamp16(int64_t sum) {
  if (sum < 0) return 0;
  if (sum >= 0xFF0001) return 255;
  return static_cast<uint8_t>(std::min<int64_t>(255, sum >> 16));
}

}  // namespace

double MitchellFilter(double x) {
  x = std::fabs(x);
  if (x < 1) return 7.0 / 6 * x * x * x - 2 * x * x + 8.0 / 9;
  if (x < 2) return -7.0 / 18 * x * x * x + 2 * x * x - 10.0 / 3 * x + 16.0 / 9;
  return 0;
}

TINVBitmap::TINVBitmap(int width, int height)
    : width_(width),
      height_(height),
      bits_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0) {}

std::shared_ptr<TINVBitmap> TINVBitmap::Create(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  try {
    return std::shared_ptr<TINVBitmap>(new TINVBitmap(width, height));
  } catch (...) {
    return nullptr;
  }
}

uint32_t TINVBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* p = &bits_[(static_cast<size_t>(y) * width_ + x) * 4];
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

void TINVBitmap::SetPixel(int x, int y, uint32_t rgb) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &bits_[(static_cast<size_t>(y) * width_ + x) * 4];
  p[0] = rgb & 0xFF;
  p[1] = (rgb >> 8) & 0xFF;
  p[2] = (rgb >> 16) & 0xFF;
  p[3] = 0;
}

std::string TINVBitmap::AsBmpStr() const {
  const uint32_t imageSize = static_cast<uint32_t>(bits_.size());
  std::string out = "BM";
  PutLE(out, imageSize + 54, 4);
  PutLE(out, 0, 4);
  PutLE(out, 54, 4);
  PutLE(out, 40, 4);
  PutLE(out, static_cast<uint32_t>(width_), 4);
  PutLE(out, static_cast<uint32_t>(height_), 4);  // positive: bottom row first
  PutLE(out, 1, 2);
  PutLE(out, 32, 2);
  PutLE(out, 0, 4);
  PutLE(out, imageSize, 4);
  out.append(16, '\0');
  for (int y = height_ - 1; y >= 0; --y)
    out.append(reinterpret_cast<const char*>(&bits_[static_cast<size_t>(y) * width_ * 4]),
               static_cast<size_t>(width_) * 4);
  return out;
}

std::string TINVBitmap::AsPngStr(TPngFormat format) {
  try {
    std::string colour;
    if (format != pf16Grays) {
      std::vector<uint32_t> pixels(static_cast<size_t>(width_) * height_);
      for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) pixels[static_cast<size_t>(y) * width_ + x] = Pixel(x, y);
      std::vector<uint32_t> palette = ReducePalette(pixels, 256);
      palette.resize(256, 0);  // unfilled entries are black and still searched
      std::vector<int16_t> cache(32768, -1);
      std::string lines;
      lines.reserve(static_cast<size_t>(width_ + 1) * height_);
      for (int y = 0; y < height_; ++y) {
        lines += '\0';
        for (int x = 0; x < width_; ++x) {
          const uint32_t c = pixels[static_cast<size_t>(y) * width_ + x];
          const int key =
              static_cast<int>(((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31));
          if (cache[key] < 0) cache[key] = static_cast<int16_t>(Nearest(palette, c));
          lines += static_cast<char>(cache[key]);
        }
      }
      colour = BuildPng(width_, height_, 8, palette, lines);
    }
    static const size_t kLimits[] = {0, 0, 51200, 102400, 204800, 307200};
    const bool tryGrey = colour.empty() || format == pf16Grays ||
                         (format >= pf50kb && colour.size() > kLimits[format]);
    if (!tryGrey) return colour;
    std::vector<uint32_t> greys;
    int level = 0;
    const int steps[] = {28, 24, 21, 19, 17, 16, 15, 15, 15, 15, 14, 14, 14, 14, 14};
    greys.push_back(0);
    for (int s : steps) {
      level += s;
      greys.push_back(static_cast<uint32_t>(level * 0x010101));
    }
    int greyIndex[256];
    for (int v = 0; v < 256; ++v) {
      int best = 0, bestDist = 1 << 30;
      for (int i = 0; i < 16; ++i) {
        const int d = std::abs(v - static_cast<int>(greys[static_cast<size_t>(i)] & 0xFF));
        if (d < bestDist) {
          bestDist = d;
          best = i;
        }
      }
      greyIndex[v] = best;
    }
    std::string lines;
    for (int y = 0; y < height_; ++y) {
      lines += '\0';
      uint8_t pending = 0;
      for (int x = 0; x < width_; ++x) {
        uint8_t* p = &bits_[(static_cast<size_t>(y) * width_ + x) * 4];
        const int grey = (77 * p[2] + 151 * p[1] + 28 * p[0]) >> 8;
        p[0] = p[1] = p[2] = static_cast<uint8_t>(grey);
        const int idx = greyIndex[grey];
        if (x % 2 == 0) {
          pending = static_cast<uint8_t>(idx << 4);
        } else {
          lines += static_cast<char>(pending | idx);
        }
      }
      if (width_ % 2) lines += static_cast<char>(pending);
    }
    std::string grey = BuildPng(width_, height_, 4, greys, lines);
    if (colour.empty() || (!grey.empty() && colour.size() > grey.size())) return grey;
    return colour;
  } catch (...) {
    return {};
  }
}

bool TINVBitmap::SaveBmp(const std::string& path) const { return WriteWhole(path, AsBmpStr()); }

bool TINVBitmap::SavePng(const std::string& path, TPngFormat format) {
  const std::string png = AsPngStr(format);
  return !png.empty() && WriteWhole(path, png);
}

std::shared_ptr<TINVBitmap> TINVBitmap::Zoom(int w, int h) const {
  if (w <= 0 || h <= 0) return nullptr;
  const int64_t W = w, H = h, width = width_, height = height_;
  if (H < W * height / width || W < H * width / height) {
    if (height * 65536 / H < width * 65536 / W)
      h = static_cast<int>(W * height / width);
    else
      w = static_cast<int>(H * width / height);
  }
  auto out = Create(std::max(1, w), std::max(1, h));
  if (!out) return nullptr;
  try {
    const auto cx = Contributors(width_, out->width_), cy = Contributors(height_, out->height_);
    std::vector<uint8_t> column(static_cast<size_t>(height_) * 3);
    for (int dx = 0; dx < out->width_; ++dx) {
      for (int sy = 0; sy < height_; ++sy) {
        for (int ch = 0; ch < 3; ++ch) {
          int64_t sum = 0;
          for (const auto& [sx, weight] : cx[static_cast<size_t>(dx)])
            sum += static_cast<int64_t>(bits_[(static_cast<size_t>(sy) * width_ + sx) * 4 + ch]) *
                   weight;
          column[static_cast<size_t>(sy) * 3 + ch] = Clamp16(sum);
        }
      }
      for (int dy = 0; dy < out->height_; ++dy) {
        for (int ch = 0; ch < 3; ++ch) {
          int64_t sum = 0;
          for (const auto& [sy, weight] : cy[static_cast<size_t>(dy)])
            sum += static_cast<int64_t>(column[static_cast<size_t>(sy) * 3 + ch]) * weight;
          out->bits_[(static_cast<size_t>(dy) * out->width_ + dx) * 4 + ch] = Clamp16(sum);
        }
      }
    }
  } catch (...) {
    return nullptr;
  }
  return out;
}

std::vector<uint32_t> ReducePalette(const std::vector<uint32_t>& pixels, int maxColours) {
  std::vector<uint32_t> palette;
  if (pixels.empty() || maxColours <= 0) return palette;
  auto m = std::make_unique<TMoments>();
  for (uint32_t c : pixels) {
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    const int i = Idx(r / 8 + 1, g / 8 + 1, b / 8 + 1);
    ++m->wt[i];
    m->mr[i] += r;
    m->mg[i] += g;
    m->mb[i] += b;
    m->m2[i] += static_cast<double>(r * r + g * g + b * b);
  }
  Moments(*m);
  std::vector<TBox> cube(static_cast<size_t>(maxColours));
  std::vector<double> vv(static_cast<size_t>(maxColours), 0);
  cube[0] = {0, 32, 0, 32, 0, 32, 32 * 32 * 32};
  int k = maxColours, next = 0;
  for (int i = 1; i < k; ++i) {
    if (Cut(cube[static_cast<size_t>(next)], cube[static_cast<size_t>(i)], *m)) {
      vv[static_cast<size_t>(next)] =
          cube[static_cast<size_t>(next)].vol > 1 ? Var(cube[static_cast<size_t>(next)], *m) : 0;
      vv[static_cast<size_t>(i)] =
          cube[static_cast<size_t>(i)].vol > 1 ? Var(cube[static_cast<size_t>(i)], *m) : 0;
    } else {
      vv[static_cast<size_t>(next)] = 0;
      --i;
    }
    next = 0;
    double temp = vv[0];
    for (int j = 1; j <= i; ++j) {
      if (vv[static_cast<size_t>(j)] > temp) {
        temp = vv[static_cast<size_t>(j)];
        next = j;
      }
    }
    if (temp <= 0) {
      k = i + 1;
      break;
    }
  }
  for (int i = 0; i < k; ++i) {
    const int64_t w = Vol(cube[static_cast<size_t>(i)], m->wt);
    if (!w) continue;
    const uint32_t r = static_cast<uint32_t>(Vol(cube[static_cast<size_t>(i)], m->mr) / w),
                   g = static_cast<uint32_t>(Vol(cube[static_cast<size_t>(i)], m->mg) / w),
                   b = static_cast<uint32_t>(Vol(cube[static_cast<size_t>(i)], m->mb) / w);
    palette.push_back((r << 16) | (g << 8) | b);
  }
  return palette;
}

INVBitmap LoadBitmapBytes(const std::string& s) {
  try {
    if (s.size() < 54 || s[0] != 'B' || s[1] != 'M') return nullptr;
    const uint32_t offset = GetLE(s, 10, 4), headerSize = GetLE(s, 14, 4);
    const int32_t width = static_cast<int32_t>(GetLE(s, 18, 4));
    const int32_t rawHeight = static_cast<int32_t>(GetLE(s, 22, 4));
    const int bpp = static_cast<int>(GetLE(s, 28, 2));
    const uint32_t compression = GetLE(s, 30, 4);
    if (headerSize < 40 || compression != 0 || (bpp != 8 && bpp != 24 && bpp != 32)) return nullptr;
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    auto bmp = TINVBitmap::Create(width, height);
    if (!bmp) return nullptr;
    const size_t stride = (static_cast<size_t>(width) * bpp / 8 + 3) & ~size_t{3};
    if (offset > s.size() || stride * height > s.size() - offset) return nullptr;
    std::vector<uint32_t> palette;
    if (bpp == 8) {
      uint32_t colours = GetLE(s, 46, 4);
      if (colours == 0) colours = 256;
      const size_t at = 14 + headerSize;
      if (colours > 256 || at + colours * 4 > offset) return nullptr;
      for (uint32_t i = 0; i < colours; ++i) palette.push_back(GetLE(s, at + i * 4, 4) & 0xFFFFFF);
    }
    for (int row = 0; row < height; ++row) {
      const int y = topDown ? row : height - 1 - row;
      const char* line = s.data() + offset + stride * row;
      for (int x = 0; x < width; ++x) {
        uint32_t rgb;
        if (bpp == 8) {
          const uint8_t i = static_cast<uint8_t>(line[x]);
          rgb = i < palette.size() ? palette[i] : 0;
        } else {
          const uint8_t* p = reinterpret_cast<const uint8_t*>(line + x * (bpp / 8));
          rgb = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
        bmp->SetPixel(x, y, rgb);
      }
    }
    return bmp;
  } catch (...) {
    return nullptr;
  }
}

INVBitmap LoadBitmapFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::stringstream ss;
  ss << in.rdbuf();
  return LoadBitmapBytes(ss.str());
}

TPngFormat PngFormatOfDepth(int depth) {
  switch (depth) {
    case 4:
      return pf16Grays;
    case 51200:
      return pf50kb;
    case 102400:
      return pf100kb;
    case 204800:
      return pf200kb;
    case 307200:
      return pf300kb;
    default:
      return pf256Colors;
  }
}

}  // namespace zr
