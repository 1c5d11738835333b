// libzip's functions, found in the library by the first package export or import rather than
// linked: linked, it and the libraries it needs in turn (OpenSSL's libcrypto among them) were
// loaded and set up before main on every start, for packages that most runs never make.
#pragma once

#include <zip.h>

#include "result.h"

namespace lq {

#define LQ_ZIP_FUNCTIONS(X)       \
  X(close)                        \
  X(discard)                      \
  X(error_code_zip)               \
  X(error_fini)                   \
  X(error_init)                   \
  X(error_set)                    \
  X(error_strerror)               \
  X(error_to_data)                \
  X(fclose)                       \
  X(fdopen)                       \
  X(file_add)                     \
  X(file_get_error)               \
  X(file_get_external_attributes) \
  X(file_set_dostime)             \
  X(file_set_external_attributes) \
  X(fopen)                        \
  X(fopen_index)                  \
  X(fread)                        \
  X(get_error)                    \
  X(get_name)                     \
  X(get_num_entries)              \
  X(name_locate)                  \
  X(open_from_source)             \
  X(set_file_compression)         \
  X(source_buffer)                \
  X(source_free)                  \
  X(source_function)              \
  X(source_function_create)       \
  X(source_seek_compute_offset)   \
  X(stat_index)                   \
  X(stat_init)                    \
  X(strerror)

struct ZipLibrary {
#define LQ_ZIP_SLOT(name) decltype(&::zip_##name) name;
  LQ_ZIP_FUNCTIONS(LQ_ZIP_SLOT)
#undef LQ_ZIP_SLOT
};

// Whether the library could be opened (by the first call from any thread); the failure says why
// not. A package's way in asks this first.
Result<void> usable_libzip();

// The library's functions, once `usable_libzip` has said it is in.
const ZipLibrary& libzip();

}  // namespace lq
