# Installing and packaging.
#
#   cmake --install BUILD --prefix PREFIX   skim in PREFIX/bin, skim(1) in
#                                           PREFIX/share/man/man1
#   cd BUILD && cpack -G DEB                skim_<version>_<arch>.deb
#
# With -DSKIM_DOS_ZIPS=ON the build also makes SKIM.COM's two zips
# (scripts/build-dos.sh, which needs g++-multilib and zip), and they are
# installed in PREFIX/share/skim, so that a Linux user with DOSBox has SKIM.COM.
include(GNUInstallDirs)
option(SKIM_DOS_ZIPS "Build SKIM.COM's zips and install them in share/skim" OFF)

# The project's own name and address, as Debian's Maintainer field wants one.
set(SKIM_CONTACT "SKIM developers <developers@skim.invalid>")

# The version is set once, in project(); the banner of the core and the manual
# cannot read it, so the build refuses to configure when they say otherwise.
set(skim_banner_header ${PROJECT_SOURCE_DIR}/src/common/banner.h)
set(skim_manual ${PROJECT_SOURCE_DIR}/doc/skim.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${skim_banner_header} ${skim_manual} ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${skim_banner_header} skim_banner REGEX "Banner = ")
if(NOT skim_banner MATCHES "\"SKIM Version ([0-9.]+) ")
  message(FATAL_ERROR "No \"SKIM Version n.n\" banner found in ${skim_banner_header}")
endif()
if(NOT CMAKE_MATCH_1 VERSION_EQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The banner says version ${CMAKE_MATCH_1}, the project ${PROJECT_VERSION}: "
                      "change both, in ${skim_banner_header} and CMakeLists.txt")
endif()
set(skim_changelog ${PROJECT_SOURCE_DIR}/doc/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${skim_changelog})
file(STRINGS ${skim_changelog} skim_changelog_top LIMIT_COUNT 1)
if(NOT skim_changelog_top MATCHES "^skim \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "${skim_changelog} does not start with skim (${PROJECT_VERSION})")
endif()
file(STRINGS ${skim_manual} skim_manual_version REGEX "describes SKIM ")
if(NOT skim_manual_version MATCHES "describes SKIM ${PROJECT_VERSION}\\.")
  message(FATAL_ERROR "${skim_manual} does not say it describes SKIM ${PROJECT_VERSION}")
endif()

# The manual page is installed compressed, as Debian keeps manual pages.
set(skim_manual_gz ${CMAKE_CURRENT_BINARY_DIR}/man/skim.1.gz)
add_custom_command(
  OUTPUT ${skim_manual_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${skim_manual} ${CMAKE_CURRENT_BINARY_DIR}/man/skim.1
  COMMAND gzip -9nf ${CMAKE_CURRENT_BINARY_DIR}/man/skim.1
  DEPENDS ${skim_manual}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(skim_manual ALL DEPENDS ${skim_manual_gz})

# The package's changelog, compressed as Debian keeps it (a native package's
# is changelog.gz).
set(skim_changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${skim_changelog_gz}
  COMMAND gzip -9nc ${skim_changelog} > ${skim_changelog_gz}
  DEPENDS ${skim_changelog}
  COMMENT "Compressing the changelog")
add_custom_target(skim_changelog ALL DEPENDS ${skim_changelog_gz})

# SKIM.COM's zips, built by the DOS build from the same sources.
if(SKIM_DOS_ZIPS)
  string(REPLACE "." "" skim_dos_version ${PROJECT_VERSION})
  set(skim_dos_zips ${CMAKE_CURRENT_BINARY_DIR}/dos/SKIM${skim_dos_version}.ZIP
                    ${CMAKE_CURRENT_BINARY_DIR}/dos/SKIM.ZIP)
  file(GLOB_RECURSE skim_dos_inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*
       ${PROJECT_SOURCE_DIR}/doc/dos/*)
  add_custom_command(
    OUTPUT ${skim_dos_zips} ${CMAKE_CURRENT_BINARY_DIR}/dos/SKIM.COM
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-dos.sh ${CMAKE_CURRENT_BINARY_DIR}/dos
    DEPENDS ${skim_dos_inputs} ${PROJECT_SOURCE_DIR}/scripts/build-dos.sh
            ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CMakeLists.txt
    COMMENT "Building SKIM.COM and its zips"
    VERBATIM)
  add_custom_target(skim_dos ALL DEPENDS ${skim_dos_zips})
  install(FILES ${skim_dos_zips} DESTINATION ${CMAKE_INSTALL_DATADIR}/skim)
endif()

# The package's copyright file, in Debian's machine-readable form, made from
# LICENSE so that the terms are written once. Debian calls the MIT licence of
# this wording "Expat".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE skim_license)
string(REGEX REPLACE "\n+$" "" skim_license "${skim_license}")
string(REPLACE "\n\n" "\n.\n" skim_license "${skim_license}")
string(REPLACE "\n" "\n " skim_license "${skim_license}")
# The years of the notice are those of the project's history, where git is at
# hand, else this one.
string(TIMESTAMP skim_years "%Y" UTC)
execute_process(COMMAND git log --format=%cd --date=format:%Y
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE skim_commit_years
                RESULT_VARIABLE skim_git_failed ERROR_QUIET)
if(NOT skim_git_failed AND skim_commit_years)
  string(REGEX MATCHALL "[0-9]+" skim_commit_years "${skim_commit_years}")
  list(GET skim_commit_years 0 skim_last_year)
  list(GET skim_commit_years -1 skim_first_year)
  set(skim_years ${skim_first_year})
  if(NOT skim_last_year STREQUAL skim_first_year)
    set(skim_years ${skim_first_year}-${skim_last_year})
  endif()
endif()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: skim\n"
     "Upstream-Contact: ${SKIM_CONTACT}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${skim_years} the SKIM developers\n"
     "License: Expat\n"
     " ${skim_license}\n")

install(TARGETS skim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${skim_manual_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${skim_changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# skim is linked statically on purpose (CMakeLists.txt says why); lintian is
# told so, with the reason, in the override file it reads.
install(FILES ${PROJECT_SOURCE_DIR}/doc/lintian-overrides DESTINATION
        ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME skim)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the SKIM developers")
set(CPACK_PACKAGE_CONTACT "${SKIM_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen viewer for plain text files, as on DOS")
# The long description; CPack puts the summary in front of it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "SKIM shows each file that matches one file specification (a file, a folder
or a pattern with DOS wildcards) full screen under a one-line heading with
its name, size, date, time and number of lines, and writes a listing line
with its name and size on standard output. The cursor keys page and scroll,
Enter goes on to the next file and Esc ends the run; the console comes back
as it was after each file.
.
It is SKIM 2.0, a DOS program of 1993, kept whole over a model of the PC:
8.3 names, code page 437, the PC's 16 colours and its limits. Linux line
ends, Linux paths and redirected output are mapped for the user, and one
environment variable turns the mappings off.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # skim_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends: from the libraries the binary links
set(CPACK_STRIP_FILES ON)
include(CPack)
