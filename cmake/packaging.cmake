# The Debian package: `cpack -G DEB` in a build folder makes
# hlc_<version>_amd64.deb with the program and the simulator in /usr/bin, the
# panels, desktop entry, icon and AppStream file in /usr/share, and the
# simulated device libraries in /usr/lib/hlc/simulated, where the program
# finds them only when HLC_LIBRARY_PATH names that folder (a real
# spectrometer or wheel library must win).
configure_file(${CMAKE_SOURCE_DIR}/data/hlc.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/invalid.hlc.hlc.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/invalid.hlc.hlc.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(TARGETS SpectrumDll EFW_filter LIBRARY DESTINATION lib/hlc/simulated)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hlc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control station for multi-channel LED light sources")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Drives a laboratory LED light source's controller over a serial port from\n"
    "panels that describe it: channels, power, pulse, strobe and waveform\n"
    "settings, status, readings and errors. Runs strip charts, spectrometer\n"
    "experiments, XY irradiance scans with their maps, a filter wheel and logs.\n"
    "Includes a simulated controller (hlc-sim) and simulated device libraries.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "HLC developers <hlc@invalid>")
# Linked libraries come from dpkg-shlibdeps; Qt's plug-ins are loaded at run
# time; the window system one comes with Qt GUI, the SVG icon one is named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_STRIP_FILES ON)
include(CPack)
