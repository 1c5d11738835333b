#include "media/tiling.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>

#include "common/helpers.h"
#include "file_io.h"
#include "media/frames.h"
#include "text/unicode_text.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

struct TjHandle {
  explicit TjHandle(tjhandle h) : handle(h) {}
  ~TjHandle() {
    if (handle) tjDestroy(handle);
  }
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
  tjhandle handle;
};

}  // namespace

// --- tiling ------------------------------------------------------------------------------------

namespace {

// The picture of a cell: its JPEG bytes, or none for a cell that stays background.
using CellPicture = Result<std::optional<std::string_view>>;

// The sheet of `count` cells, cell k's picture given by `picture(k)` when the grid reaches it and
// named by `name(k)` in the error texts. A picture that fits its cell (every frame the tools make
// does) is decoded straight into the sheet; a larger one through a buffer and cut to the cell.
template <typename Picture, typename Name>
Result<std::string> tile_cells(std::size_t count, const TileGrid& grid, const Picture& picture,
                               const Name& name) {
  const std::size_t width = std::size_t{grid.columns} * grid.cell_width +
                            (grid.columns - 1) * std::size_t{grid.padding} + 2 * grid.margin;
  const std::size_t height = std::size_t{grid.rows} * grid.cell_height +
                             (grid.rows - 1) * std::size_t{grid.padding} + 2 * grid.margin;
  const std::size_t stride = width * 3;
  std::vector<unsigned char> canvas(stride * height);
  const auto& background = grid.background;
  if (background[0] == background[1] && background[1] == background[2]) {
    std::fill(canvas.begin(), canvas.end(), background[0]);
  } else if (!canvas.empty()) {
    for (std::size_t x = 0; x < width; ++x) {
      std::copy(background.begin(), background.end(),
                canvas.begin() + static_cast<std::ptrdiff_t>(x * 3));
    }
    for (std::size_t y = 1; y < height; ++y) {
      std::copy_n(canvas.begin(), stride, canvas.begin() + static_cast<std::ptrdiff_t>(y * stride));
    }
  }
  TjHandle decoder(tjInitDecompress());
  if (!decoder.handle) return Failure{"Could not start the JPEG decoder"};
  std::vector<unsigned char> pixels;
  const std::size_t cell_count = std::min<std::size_t>(count, grid.columns * grid.rows);
  for (std::size_t k = 0; k < cell_count; ++k) {
    const CellPicture bytes = picture(k);
    if (!bytes) return Failure{bytes.error()};
    if (!bytes.value()) continue;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.value()->data());
    const auto size = static_cast<unsigned long>(bytes.value()->size());
    int w = 0;
    int h = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(decoder.handle, data, size, &w, &h, &subsampling, &colorspace) != 0 ||
        w <= 0 || h <= 0) {
      return Failure{"Could not read frame " + name(k) + ": " + tjGetErrorStr2(decoder.handle)};
    }
    const std::size_t left =
        grid.margin + (k % grid.columns) * (std::size_t{grid.cell_width} + grid.padding);
    const std::size_t top =
        grid.margin + (k / grid.columns) * (std::size_t{grid.cell_height} + grid.padding);
    unsigned char* corner = canvas.data() + top * stride + left * 3;
    const bool fits = static_cast<std::size_t>(w) <= grid.cell_width &&
                      static_cast<std::size_t>(h) <= grid.cell_height;
    if (fits) {
      if (tjDecompress2(decoder.handle, data, size, corner, w, static_cast<int>(stride), h,
                        TJPF_RGB, TJFLAG_FASTDCT) != 0) {
        return Failure{"Could not read frame " + name(k) + ": " + tjGetErrorStr2(decoder.handle)};
      }
      continue;
    }
    pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    if (tjDecompress2(decoder.handle, data, size, pixels.data(), w, 0, h, TJPF_RGB,
                      TJFLAG_FASTDCT) != 0) {
      return Failure{"Could not read frame " + name(k) + ": " + tjGetErrorStr2(decoder.handle)};
    }
    const std::size_t copy_w = std::min<std::size_t>(static_cast<std::size_t>(w), grid.cell_width);
    const std::size_t copy_h = std::min<std::size_t>(static_cast<std::size_t>(h), grid.cell_height);
    for (std::size_t y = 0; y < copy_h; ++y) {
      std::copy_n(pixels.data() + y * static_cast<std::size_t>(w) * 3, copy_w * 3,
                  corner + y * stride);
    }
  }
  TjHandle encoder(tjInitCompress());
  if (!encoder.handle) return Failure{"Could not start the JPEG encoder"};
  unsigned char* jpeg = nullptr;
  unsigned long jpeg_size = 0;
  if (tjCompress2(encoder.handle, canvas.data(), static_cast<int>(width), 0,
                  static_cast<int>(height), TJPF_RGB, &jpeg, &jpeg_size, TJSAMP_420, 85,
                  TJFLAG_FASTDCT) != 0) {
    const std::string message =
        std::string("Could not encode the sheet: ") + tjGetErrorStr2(encoder.handle);
    tjFree(jpeg);
    return Failure{message};
  }
  std::string sheet(reinterpret_cast<const char*>(jpeg), jpeg_size);
  tjFree(jpeg);
  return sheet;
}

}  // namespace

Result<std::string> tile_jpegs(const std::vector<fs::path>& cells, const TileGrid& grid) {
  std::string bytes;
  return tile_cells(
      cells.size(), grid,
      [&](std::size_t k) -> CellPicture {
        if (cells[k].empty()) return std::optional<std::string_view>();
        auto read = read_file_bytes(cells[k], kMaxPictureBytes);
        if (!read) return Failure{read.error()};
        bytes = std::move(read).value();
        return std::optional<std::string_view>(bytes);
      },
      [&](std::size_t k) { return cells[k].filename().string(); });
}

Result<std::string> tile_jpeg_bytes(const std::vector<TileCell>& cells, const TileGrid& grid) {
  return tile_cells(
      cells.size(), grid,
      [&](std::size_t k) -> CellPicture {
        if (!cells[k].jpeg) return std::optional<std::string_view>();
        return std::optional<std::string_view>(*cells[k].jpeg);
      },
      [&](std::size_t k) { return cells[k].name; });
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Written through a pointer into the sized text: appending a character at a time checks the
  // capacity on every one, and a sheet is a few hundred kilobytes.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* to = out.data();
  const auto byte = [&](std::size_t i) {
    return std::uint32_t{static_cast<unsigned char>(bytes[i])};
  };
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    *to++ = kAlphabet[n >> 18];
    *to++ = kAlphabet[(n >> 12) & 63];
    *to++ = kAlphabet[(n >> 6) & 63];
    *to++ = kAlphabet[n & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const std::uint32_t n = byte(i) << 16 | (two ? byte(i + 1) << 8 : 0);
    *to++ = kAlphabet[n >> 18];
    *to++ = kAlphabet[(n >> 12) & 63];
    if (two) *to = kAlphabet[(n >> 6) & 63];
  }
  return out;
}

Json image_part(std::string_view jpeg) {
  return Json{{"data", base64_encode(jpeg)}, {"mimeType", "image/jpeg"}, {"type", "image"}};
}

Result<Json> tile_frames(const std::vector<Json>& clips, const fs::path& folder,
                         std::uint64_t first_number) {
  const auto labels = run_worker_pool<std::string>(clips, [&](std::size_t i, const Json& clip) {
    return thumbnail_worker(i, clip, folder, first_number);
  });
  std::string caption;
  std::vector<fs::path> cells;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (!labels[i]) return Failure{labels[i].error()};
    if (i > 0) caption += ", ";
    caption += labels[i].value();
    char name[32];
    std::snprintf(name, sizeof name, "%04zu.jpg", i + 1);
    cells.push_back(folder / name);
  }
  if (!is_valid_utf8(folder.string())) return Failure{"Temporary path is not Unicode"};
  const auto rows = static_cast<unsigned>((clips.size() + 4) / 5);
  const auto sheet = tile_jpegs(cells, TileGrid{5, rows, 320, 180});
  if (!sheet) return Failure{sheet.error()};
  caption += "; left to right, top to bottom";
  return Json{{"content", Json::array({text_part(caption), image_part(sheet.value())})}};
}

}  // namespace lq::agent
