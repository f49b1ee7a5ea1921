# The installed package: versioned libraries, the public headers, the CMake package with its
# version file, the pkg-config file and the bundled sample. The Debian packages are built from
# debian/ with dpkg-buildpackage.

# Every linked library carries its major version in its SONAME (libZorbelPlayerViewer.so.1). The
# emulator is a plug-in opened by file name ("M5_EmuMapi30.dll" finds libM5_EmuMapi30.so) and is
# never linked, so it keeps its plain name.
set(ZP_VERSIONED_LIBRARIES
  zp_win zp_gdi zp_display zp_afx zp_com zp_audio zp_dshow zp_dmo
  MovieBase ZorbelFilters PictBase imagekit ZorbelPlayerViewer)
foreach(lib ${ZP_VERSIONED_LIBRARIES})
  if(TARGET ${lib})
    set_target_properties(${lib} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  endif()
endforeach()

# Every header of src/include is public and installed, with the version header made from the
# project's version.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/src/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ZorbelPlayerViewer
        PATTERN "*.in" EXCLUDE)
install(FILES ${CMAKE_BINARY_DIR}/src/include/ZorbelVersion.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ZorbelPlayerViewer)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ZorbelPlayerViewer/platform)

include(CMakePackageConfigHelpers)
set(ZP_CMAKE_PACKAGE_DIR ${ZP_PUBLIC_LIBDIR}/cmake/ZorbelPlayerViewer)
# The CMake package and the pkg-config file find the prefix from where they are installed, so an
# installed tree can be moved (a DESTDIR, a package unpacked elsewhere). The library folder may be
# one level deep (lib) or two (lib/<triplet>).
if(IS_ABSOLUTE "${ZP_PUBLIC_LIBDIR}")
  message(FATAL_ERROR "CMAKE_INSTALL_LIBDIR must be relative to the prefix, not ${ZP_PUBLIC_LIBDIR}")
endif()
file(RELATIVE_PATH ZP_PREFIX_FROM_CMAKE_DIR /${ZP_CMAKE_PACKAGE_DIR} /)
file(RELATIVE_PATH ZP_PREFIX_FROM_PKGCONFIG_DIR /${ZP_PUBLIC_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZP_PREFIX_FROM_CMAKE_DIR "${ZP_PREFIX_FROM_CMAKE_DIR}")
string(REGEX REPLACE "/$" "" ZP_PREFIX_FROM_PKGCONFIG_DIR "${ZP_PREFIX_FROM_PKGCONFIG_DIR}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/ZorbelPlayerViewerConfig.cmake.in
               ${CMAKE_BINARY_DIR}/ZorbelPlayerViewerConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZorbelPlayerViewerConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
configure_file(${CMAKE_SOURCE_DIR}/cmake/zorbelplayerviewer.pc.in ${CMAKE_BINARY_DIR}/zorbelplayerviewer.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/ZorbelPlayerViewerConfig.cmake
              ${CMAKE_BINARY_DIR}/ZorbelPlayerViewerConfigVersion.cmake
        DESTINATION ${ZP_CMAKE_PACKAGE_DIR})
configure_file(${CMAKE_SOURCE_DIR}/cmake/zorbelviewer.pc.in ${CMAKE_BINARY_DIR}/zorbelviewer.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zorbelplayerviewer.pc ${CMAKE_BINARY_DIR}/zorbelviewer.pc
        DESTINATION ${ZP_PUBLIC_LIBDIR}/pkgconfig)

# The bundled sample (made at build time when ffmpeg is there), for zorbel-play to open.
if(TARGET zorbel-sample)
  install(FILES ${CMAKE_BINARY_DIR}/sample/sample.mp4 ${CMAKE_BINARY_DIR}/sample/sample.SMI
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zorbelplayerviewer)
endif()
