# Writes the build date into a header when it differs from what the header holds, so that the
# date is the day of the build and only what includes the header is compiled again.
# Called with -DOUTPUT=<header>.
string(TIMESTAMP today "%Y-%m-%d")
set(text "#pragma once\n#define AMBIORA_BUILD_DATE \"${today}\"\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
