# cmake -DDLL=... -DPROGRAM=... -DRESOURCES=... -P arm64_image.cmake: checks what Windows will look for in the
# ARM64 binaries.
cmake_minimum_required(VERSION 3.25)

# Sets `found` to the first group of every match of a pattern in one of llvm-readobj's listings.
function(read file listing pattern)
  execute_process(COMMAND llvm-readobj ${listing} ${file} OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
  # Brackets would keep a CMake list from splitting.
  string(REGEX REPLACE "[][]" "" text "${text}")
  string(REGEX MATCHALL "${pattern}" found "${text}")
  list(TRANSFORM found REPLACE "${pattern}" "\\1")
  set(found "${found}" PARENT_SCOPE)
endfunction()

function(expect what)
  if(NOT found STREQUAL ARGN)
    message(SEND_ERROR "${what}: expected '${ARGN}', found '${found}'")
  endif()
endfunction()

foreach(file ${DLL} ${PROGRAM})
  read(${file} --file-headers "Machine: ([A-Z0-9_]+)")
  expect("The machine of ${file}" IMAGE_FILE_MACHINE_ARM64)
endforeach()

read(${DLL} --coff-exports "Name: ([^\n]*)")
expect("The exports" DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)

read(${DLL} --coff-imports "Name: ([^\n]+)")
list(TRANSFORM found TOLOWER)
list(FILTER found EXCLUDE REGEX "^(advapi32|avrt|kernel32|msvcrt|ole32|oleaut32|user32|api-ms-win-.*)\\.dll$")
expect("Imports from outside Windows")

read(${DLL} --coff-resources "Type: ([A-Z0-9 ]*[A-Z0-9])")
expect("The resource types" TYPELIB "ID 255")
read(${DLL} --coff-resources "Name: \\(ID ([0-9]+)")
expect("The resource ids" 1 256 257 258 259)
read(${DLL} --coff-resources "DataSize: ([0-9]+)")
list(POP_FRONT found)
foreach(tuning headphones speakers_32000 speakers_44100 speakers_48000)
  file(SIZE ${RESOURCES}/tuning_${tuning}.txt bytes)
  list(APPEND tuning_sizes ${bytes})
endforeach()
expect("The sizes of the tuning resources" ${tuning_sizes})

read(${DLL} --sections "Name: RT_CODE [^}]*Characteristics +\\((0x[0-9A-F]+)")
expect("RT_CODE, as code to read and execute" 0x60000020)
read(${DLL} --sections "Name: RT_CONST [^}]*Characteristics +\\((0x[0-9A-F]+)")
expect("RT_CONST, as data to read only" 0x40000040)
