# SPDX-License-Identifier: MIT
# Copies a text file with CR LF line ends, the line ends that every Windows
# editor shows as lines.
#   cmake -DIN=FILE -DOUT=FILE -P crlf.cmake
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
