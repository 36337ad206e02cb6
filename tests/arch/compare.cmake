# cmake -DNATIVE=<desktop build> -DCROSS=<cross build> -P compare.cmake
# Every file of the desktop build's instrument image and arch samples must be
# in the cross build too, byte for byte. The pictures are left out: their
# anti-aliased edges go through the C library's hypot and atan2, whose last
# bit differs between architectures; they are drawn once for the image, and
# no instrument exchanges them.
set(skip "^korvale/img/")
set(differ "")
set(count 0)
foreach(tree image-out arch-samples)
  file(GLOB_RECURSE files RELATIVE ${NATIVE}/${tree} ${NATIVE}/${tree}/*)
  if(NOT files)
    message(FATAL_ERROR "nothing in ${NATIVE}/${tree}: build and test the desktop build first")
  endif()
  list(FILTER files EXCLUDE REGEX "${skip}")
  foreach(f ${files})
    math(EXPR count "${count} + 1")
    if(NOT EXISTS ${CROSS}/${tree}/${f})
      list(APPEND differ "${tree}/${f} (missing)")
      continue()
    endif()
    file(SHA256 ${NATIVE}/${tree}/${f} a)
    file(SHA256 ${CROSS}/${tree}/${f} b)
    if(NOT a STREQUAL b)
      list(APPEND differ "${tree}/${f}")
    endif()
  endforeach()
endforeach()
if(differ)
  list(JOIN differ "\n  " text)
  message(FATAL_ERROR "differ from the desktop build:\n  ${text}")
endif()
message(STATUS "${count} files identical")
