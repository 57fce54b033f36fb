# Hardening of every program and library we build, as Debian builds its
# packages on amd64 (dpkg-buildflags with hardening=+all): these programs read
# scripts and settings from a share at every logon, so a flaw in a reader
# must not be an easy way in. They are the flags of the default build, so the
# tests run against the code that is shipped.
#
#   -fstack-protector-strong      canaries on frames that hold arrays or take addresses
#   -fstack-clash-protection      no jump over the guard page with a large frame
#   -fcf-protection               CET branch targets and shadow stack (x86)
#   -D_FORTIFY_SOURCE=2           checked string and memory calls (needs optimisation)
#   -Wl,-z,relro -Wl,-z,now       read-only relocations, every symbol bound at start
#   PIE                           programs load at a random address
#
# Input: the target the flags go on (halvora_options).

option(HALVORA_HARDENING "Build with the hardening flags Debian uses" ON)

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

function(halvora_harden target)
  if(NOT HALVORA_HARDENING)
    return()
  endif()

  # A flag the compiler or the processor family does not know is left out
  # (-fcf-protection exists for x86 only).
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "HALVORA_HAS${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
      target_compile_options(${target} INTERFACE ${flag})
    endif()
  endforeach()

  # _FORTIFY_SOURCE only works with optimisation (glibc warns without it), and
  # the sanitizers' own checks replace it. A packager's flags that already set
  # a level are left alone; a compiler that defines it by itself gets ours.
  if(NOT HALVORA_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    target_compile_options(${target} INTERFACE
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()

  target_link_options(${target} INTERFACE LINKER:-z,relro LINKER:-z,now)
endfunction()

# Position-independent code everywhere and PIE for the programs (policy
# CMP0083 passes -pie to the link).
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
