# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that the release is told alike everywhere a package carries it:
#   cmake -DRELEASE=0.2.0 -DPACKAGE=0.2.0+git... -DDATE=YYYY-MM-DD
#         -DCHANGELOG=changelog -DMETAINFO=....metainfo.xml -DSOURCE=<source tree>
#         -P release_check.cmake
# A package built from a git checkout names its commit's time after the
# release; the changelog's newest entry is the package's version; the AppStream data's
# newest release is the release, on its day; both list the same releases,
# newest first; and the package's version sorts above each older release, so
# that a newer build installs over an older one.
cmake_minimum_required(VERSION 3.16)

file(READ ${CHANGELOG} changelog)
file(READ ${METAINFO} metainfo)

string(REGEX MATCHALL "(^|\n)quillory \\(([^)]+)\\)" headings "${changelog}")
set(inChangelog "")
foreach(heading ${headings})
    string(REGEX REPLACE ".*\\(([^)]+)\\)" "\\1" version "${heading}")
    # A build's entry counts as its release's.
    string(REGEX REPLACE "\\+git.*" "" version "${version}")
    list(APPEND inChangelog ${version})
endforeach()
string(REGEX MATCHALL "<release version=\"[^\"]+\" date=\"[^\"]+\"" releases "${metainfo}")
set(inMetainfo "")
set(dates "")
foreach(release ${releases})
    string(REGEX REPLACE ".*version=\"([^\"]+)\".*" "\\1" version "${release}")
    string(REGEX REPLACE ".*date=\"([^\"]+)\".*" "\\1" day "${release}")
    list(APPEND inMetainfo ${version})
    list(APPEND dates ${day})
endforeach()

if(NOT changelog MATCHES "^quillory \\(([^)]+)\\)")
    message(FATAL_ERROR "${CHANGELOG} does not begin with an entry")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PACKAGE)
    message(FATAL_ERROR "The changelog's newest entry is ${CMAKE_MATCH_1}, the package ${PACKAGE}")
endif()
list(GET inMetainfo 0 newest)
list(GET dates 0 newestDate)
if(NOT newest STREQUAL RELEASE OR NOT newestDate STREQUAL DATE)
    message(FATAL_ERROR "The AppStream data's newest release is ${newest} of ${newestDate}, "
                        "the project ${RELEASE} of ${DATE}")
endif()
if(NOT inChangelog STREQUAL inMetainfo)
    message(FATAL_ERROR "The changelog has the releases ${inChangelog}, "
                        "the AppStream data ${inMetainfo}")
endif()

find_program(GIT git)
if(GIT)
    execute_process(COMMAND ${GIT} -C ${SOURCE} rev-parse --verify -q HEAD
                    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE notGit)
    if(notGit EQUAL 0 AND NOT PACKAGE MATCHES "^${RELEASE}\\+git[0-9]+\\.[0-9]+$")
        message(FATAL_ERROR "Built from a git checkout, the package's version ${PACKAGE} does "
                            "not name its commit: a newer build would not install over it")
    endif()
endif()

find_program(DPKG dpkg)
if(DPKG)
    list(REMOVE_AT inChangelog 0)
    foreach(older ${inChangelog})
        execute_process(COMMAND ${DPKG} --compare-versions ${PACKAGE} gt ${older}
                        RESULT_VARIABLE later)
        if(NOT later EQUAL 0)
            message(FATAL_ERROR "The package's version ${PACKAGE} does not sort above ${older}")
        endif()
    endforeach()
endif()
message(STATUS "Release ${RELEASE} (package ${PACKAGE}) of ${DATE}: ${inMetainfo}")
