// Sheets of JPEG cells in one JPEG, tiled and encoded in this process with libjpeg-turbo: the
// look tools' filmstrip and comparison sheets, and the contact sheet of up to 20 clips.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

// --- tiling ----------------------------------------------------------------------------------

struct TileGrid {
  unsigned columns = 1;
  unsigned rows = 1;
  unsigned cell_width = 0;
  unsigned cell_height = 0;
  unsigned padding = 4;
  unsigned margin = 4;
  std::array<unsigned char, 3> background{0, 0, 0};
};
// One JPEG of the grid: cell k (left to right, top to bottom) shows the JPEG file cells[k],
// placed at the cell's top left and cut to the cell; cells past the list, and empty paths, stay
// background. The system's or the decoder's text when a cell cannot be read.
Result<std::string> tile_jpegs(const std::vector<std::filesystem::path>& cells,
                               const TileGrid& grid);
// A cell's picture as JPEG bytes already read, named by its file name in the error texts; none
// leaves the cell background.
struct TileCell {
  const std::string* jpeg = nullptr;
  std::string name;
};
// The same sheet from pictures in memory.
Result<std::string> tile_jpeg_bytes(const std::vector<TileCell>& cells, const TileGrid& grid);
// Standard Base64 with padding.
std::string base64_encode(std::string_view bytes);
Json image_part(std::string_view jpeg);

// The contact sheet of up to 20 clips: thumbnails on the pool, five to a row.
Result<Json> tile_frames(const std::vector<Json>& clips, const std::filesystem::path& folder,
                         std::uint64_t first_number);

}  // namespace lq::agent
