# The installed package: versioned libraries, the public headers, the CMake package with its
# version file, the pkg-config file, the bundled sample, and a Debian package made by CPack.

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

install(DIRECTORY ${CMAKE_SOURCE_DIR}/src/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ZorbelPlayerViewer
        PATTERN "*.in" EXCLUDE)
install(FILES ${CMAKE_BINARY_DIR}/src/include/ZorbelVersion.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ZorbelPlayerViewer)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ZorbelPlayerViewer/platform)

include(CMakePackageConfigHelpers)
set(ZP_CMAKE_PACKAGE_DIR ${ZP_PUBLIC_LIBDIR}/cmake/ZorbelPlayerViewer)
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

# The Debian package: one package with the libraries, the headers and zorbel-play, installed under
# /usr. Its dependencies are what dpkg-shlibdeps finds the binaries linked against, plus what is
# opened at run time by name and so cannot be seen in them: FluidSynth and a General MIDI
# SoundFont for the emulator plug-in, and a font for subtitles.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorbelplayerviewer)
set(CPACK_PACKAGE_VENDOR "ZorbelPlayerViewer developers")
set(CPACK_PACKAGE_CONTACT "ZorbelPlayerViewer developers <zorbelplayerviewer@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "One child window in which a single media file is shown or played")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries are found in the private folder of the package being built.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfluidsynth3, fluid-soundfont-gm | timgm6mb-soundfont, fonts-dejavu-core")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# Stripped, as Debian ships binaries; the build tree keeps its debugging information.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
