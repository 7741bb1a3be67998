// shipped_file.h: the files that ship with the program (its report definitions, its alarm chime) and
// where they are found. In the build tree and in a folder copied as it is, they lie beside the program;
// in an installed tree (<prefix>/bin/pvwin) they lie in the shared data folder <prefix>/share/pvwin/.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// The folder the running program is in (from /proc/self/exe, links resolved), with a closing "/"; "" when
// it cannot be told.
std::string program_folder();

// The shared data folder of the tree the program is installed in: the program folder's parent's
// share/pvwin/, with a closing "/"; "" when the program folder cannot be told.
std::string shared_data_folder();

// The Linux path of the file shipped with the program under the bare name `name` (no drive or folder;
// matched without regard to case): beside the program, else in the shared data folder. "" when it is in
// neither, or when `name` is empty or has a folder.
std::string find_shipped_file(std::string_view name);

// Where find_shipped_file looks, for messages: "beside the program (/usr/bin/) or in /usr/share/pvwin/".
std::string shipped_file_places();

} // namespace dos
