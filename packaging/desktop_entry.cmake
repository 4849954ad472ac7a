# Run by `cmake --install` (and CPack): writes the desktop entry for the prefix being installed to,
# naming the program by its full path, so it starts from the menu whether or not that prefix's bin/
# is on PATH. The path is quoted as the entry's Exec key wants: \ " ` $ escaped inside the quotes,
# then every \ doubled as in any string value, and % doubled.
set(program "${CMAKE_INSTALL_PREFIX}/bin/${VL_PROGRAM}")
string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" program "${program}")
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "%" "%%" program "${program}")
set(VL_INSTALLED_PROGRAM "\"${program}\"")
configure_file("${VL_ENTRY_TEMPLATE}" "${VL_ENTRY_BUILT}" @ONLY)
