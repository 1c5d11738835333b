# Writes OUTPUT: a C++ source with one string constant per native string table in the files
# given as TABLES (a ;-list of "<code>.json" paths), for localization/native_tables.h.
set(body "// Generated from src/localization/native_strings/*.json; do not edit.\n#include \"localization/native_tables.h\"\n\nnamespace lq {\n\nconst std::array<NativeTable, kNativeTableCount> kNativeTables = {{\n")
foreach(table IN LISTS TABLES)
  get_filename_component(code "${table}" NAME_WE)
  file(READ "${table}" json)
  string(APPEND body "    {\"${code}\", R\"lqnative(${json})lqnative\"},\n")
endforeach()
string(APPEND body "}};\n\n}  // namespace lq\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
