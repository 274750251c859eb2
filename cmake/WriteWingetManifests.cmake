# Writes the winget manifests of a finished installer into a folder: the version, default-locale
# and installer manifests (schema 1.6.0) named as winget and its community repository expect
# them, made from the settings of the installer's Install.xml and the SHA-256 of the installer
# as it is shipped. qovi_add_installer runs it after the link and after the signing command.
#
#   cmake -DINSTALLER=<exe> -DSCRIPT=<Install.xml> -DIPK5=<the build machine's ipk5>
#         -DOUTPUT_DIR=<folder> -DARCHITECTURE=<x86|x64> [-DID=<Publisher.Package>]
#         [-DURL=<https://...>] [-DLICENSE=<text>] [-DSHORT_DESCRIPTION=<text>]
#         [-DLOCALE=<BCP-47 tag>] -P WriteWingetManifests.cmake
#
# "ipk5 settings" reads the settings with the setup program's own reader (the last one of a name
# wins, names ignore case), and they say what the installer writes into the list of installed
# programs, so that winget finds the entry again: ProductName is the PackageName and the entry's
# DisplayName, and without its blanks the name of the uninstall key (ProductCode); Publisher;
# ProductVersion is the PackageVersion and ProductVersionNo the entry's DisplayVersion. HomePage
# becomes the PackageUrl and BuildDate the ReleaseDate when they have that form.
#
# Defaults: ID Publisher.ProductName without blanks, URL https://example.invalid/<file name>
# (a placeholder that never resolves: the address is only known where the file is published),
# LICENSE "Proprietary", SHORT_DESCRIPTION the product's name, LOCALE en-US.
#
# Every string is written single-quoted: a YAML reader takes an unquoted 5.10 for the number 5.1
# and No for false. A value that winget's schema refuses is an error naming the setting or
# option; manifests of an earlier build are removed first, so after an error the folder holds
# none rather than ones with the hash of another file.
cmake_minimum_required(VERSION 3.20)

set(manifest_version 1.6.0)

function(_fail text)
  message(FATAL_ERROR "qovi: ${text}")
endfunction()

foreach(required INSTALLER SCRIPT IPK5 OUTPUT_DIR ARCHITECTURE)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    _fail("WriteWingetManifests.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT ARCHITECTURE MATCHES "^(x86|x64|arm|arm64|neutral)$")
  _fail("\"${ARCHITECTURE}\" is no architecture winget knows")
endif()

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
file(GLOB stale "${OUTPUT_DIR}/*.yaml")
if(stale)
  file(REMOVE ${stale})
endif()

# While an identifier is cut into a CMake list of its parts, a control character that no valid
# identifier holds stands in for the semicolon, which would split an item.
string(ASCII 1 semicolon_mark)

# The number of characters of UTF-8 text: every byte that does not continue a sequence.
function(_chars text out)
  string(HEX "${text}" hex)
  string(REGEX MATCHALL ".." bytes "${hex}")
  list(FILTER bytes EXCLUDE REGEX "^[89ab]")
  list(LENGTH bytes count)
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# Undoes the escapes of "ipk5 settings": \\, \n and \r.
function(_unescape text out)
  set(value "")
  while(1)
    string(FIND "${text}" "\\" at)
    if(at EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${text}" 0 ${at} before)
    math(EXPR next "${at} + 1")
    string(SUBSTRING "${text}" ${next} 1 code)
    if(code STREQUAL "n")
      set(code "\n")
    elseif(code STREQUAL "r")
      set(code "\r")
    endif()
    string(APPEND value "${before}${code}")
    string(LENGTH "${code}" skip)
    math(EXPR next "${next} + ${skip}")
    string(SUBSTRING "${text}" ${next} -1 text)
  endwhile()
  set(${out} "${value}${text}" PARENT_SCOPE)
endfunction()

# Asks the packaging tool for the settings, so that they are read by the setup program's own
# reader, into SETTING_<NAME>; a setting the script lacks stays empty.
function(_read_settings path)
  if(NOT EXISTS "${path}")
    _fail("the install script ${path} does not exist")
  endif()
  set(names ProductName Publisher ProductVersion ProductVersionNo HomePage BuildDate)
  execute_process(COMMAND "${IPK5}" settings "${path}" ${names}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error ENCODING UTF8)
  if(NOT result MATCHES "^[0-9]+$")
    _fail("cannot run ${IPK5}: ${result}")
  elseif(NOT result EQUAL 0)
    string(STRIP "${error}" error)
    _fail("cannot read the settings of ${path}: ${error}")
  endif()
  # A tool built for Windows ends its lines with CR LF; a CR of a value comes escaped.
  string(REPLACE "\r\n" "\n" output "\n${output}")
  foreach(name IN LISTS names)
    string(TOUPPER ${name} key)
    if(output MATCHES "\n${name}=([^\n]*)")
      _unescape("${CMAKE_MATCH_1}" value)
      set(SETTING_${key} "${value}" PARENT_SCOPE)
    else()
      set(SETTING_${key} "" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# Checks a string field against winget's bounds: characters from min to max, no control
# characters.
function(_check what value min max)
  _chars("${value}" count)
  if(count LESS min OR count GREATER max)
    _fail("${what} \"${value}\" must have ${min} to ${max} characters for winget")
  endif()
  string(HEX "${value}" hex)
  string(REGEX MATCHALL ".." bytes "${hex}")
  list(FILTER bytes INCLUDE REGEX "^([01].|7f)$")
  if(bytes)
    _fail("${what} holds a control character")
  endif()
endfunction()

_read_settings("${SCRIPT}")
foreach(setting ProductName Publisher ProductVersion ProductVersionNo)
  string(TOUPPER ${setting} key)
  if("${SETTING_${key}}" STREQUAL "")
    _fail("the winget manifests need the setting \"${setting}\" in ${SCRIPT} "
          "(or NO_WINGET in qovi_add_installer)")
  endif()
endforeach()
set(name "${SETTING_PRODUCTNAME}")
set(publisher "${SETTING_PUBLISHER}")
set(version "${SETTING_PRODUCTVERSION}")
set(display_version "${SETTING_PRODUCTVERSIONNO}")
# The setup program names the uninstall key after the product without its blanks.
string(REPLACE " " "" product_code "${name}")

_check("ProductName" "${name}" 2 256)
_check("Publisher" "${publisher}" 2 256)
_check("ProductVersion" "${version}" 1 128)
if(version MATCHES "[\\/:*?\"<>|]")
  _fail("ProductVersion \"${version}\" may not hold any of \\/:*?\"<>| for winget")
endif()
_check("ProductVersionNo" "${display_version}" 1 128)
_check("the uninstall key's name" "${product_code}" 1 255)

if("${ID}" STREQUAL "")
  string(REGEX REPLACE "[ \t\\/:*?\"<>|]" "" id_publisher "${publisher}")
  string(REGEX REPLACE "[ \t\\/:*?\"<>|]" "" id_name "${name}")
  string(REPLACE "." "" id_publisher "${id_publisher}")
  string(REPLACE "." "" id_name "${id_name}")
  set(ID "${id_publisher}.${id_name}")
  set(id_source "the identifier \"${ID}\" made from Publisher and ProductName (set WINGET_ID)")
else()
  set(id_source "WINGET_ID \"${ID}\"")
endif()
string(REPLACE ";" "${semicolon_mark}" id_parts "${ID}")
string(REPLACE "." ";" id_parts "${id_parts}")
list(LENGTH id_parts part_count)
if(part_count LESS 2 OR part_count GREATER 8)
  _fail("${id_source} must have 2 to 8 parts separated by dots, such as Publisher.Package")
endif()
foreach(part IN LISTS id_parts)
  _chars("${part}" count)
  if(count LESS 1 OR count GREATER 32 OR part MATCHES "[ \t\r\n\\/:*?\"<>|]")
    _fail("${id_source} must have parts of 1 to 32 characters without blanks or \\/:*?\"<>|")
  endif()
endforeach()
_check("${id_source}" "${ID}" 1 128)

if("${LOCALE}" STREQUAL "")
  set(LOCALE en-US)
endif()
if(NOT LOCALE MATCHES "^([a-zA-Z][a-zA-Z][a-zA-Z]?|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]+)(-[a-zA-Z]+)*$")
  _fail("WINGET_LOCALE \"${LOCALE}\" is not a language tag such as en-US")
endif()

get_filename_component(installer_name "${INSTALLER}" NAME)
if("${URL}" STREQUAL "")
  set(URL "https://example.invalid/${installer_name}")
endif()
if(NOT URL MATCHES "^[Hh][Tt][Tt][Pp][Ss]?://.")
  _fail("WINGET_URL \"${URL}\" is not an http or https address")
endif()
_check("WINGET_URL" "${URL}" 1 2048)

if("${LICENSE}" STREQUAL "")
  set(LICENSE Proprietary)
endif()
_check("WINGET_LICENSE" "${LICENSE}" 3 512)
if("${SHORT_DESCRIPTION}" STREQUAL "")
  set(SHORT_DESCRIPTION "${name}")
  set(description_source "ProductName as the short description (set WINGET_SHORT_DESCRIPTION)")
else()
  set(description_source "WINGET_SHORT_DESCRIPTION")
endif()
_check("${description_source}" "${SHORT_DESCRIPTION}" 3 256)

set(home_page "${SETTING_HOMEPAGE}")
if(NOT home_page STREQUAL "" AND NOT home_page MATCHES "^[Hh][Tt][Tt][Pp][Ss]?://.")
  message(NOTICE "qovi: HomePage \"${home_page}\" is no http or https address: the manifest has no PackageUrl")
  set(home_page "")
endif()
set(release_date "")
if(SETTING_BUILDDATE MATCHES "^([0-9][0-9][0-9][0-9])[-./]([0-9][0-9])[-./]([0-9][0-9])$")
  if(CMAKE_MATCH_2 GREATER 0 AND CMAKE_MATCH_2 LESS 13 AND CMAKE_MATCH_3 GREATER 0 AND CMAKE_MATCH_3 LESS 32)
    set(release_date "${CMAKE_MATCH_1}-${CMAKE_MATCH_2}-${CMAKE_MATCH_3}")
  endif()
endif()

if(NOT EXISTS "${INSTALLER}")
  _fail("the installer ${INSTALLER} does not exist")
endif()
file(SHA256 "${INSTALLER}" sha256)
string(TOUPPER "${sha256}" sha256)

function(_quote value out)
  string(REPLACE "'" "''" value "${value}")
  set(${out} "'${value}'" PARENT_SCOPE)
endfunction()
foreach(field ID version LOCALE publisher name home_page LICENSE SHORT_DESCRIPTION display_version
              product_code URL sha256 ARCHITECTURE release_date)
  _quote("${${field}}" q_${field})
endforeach()

set(head "# yaml-language-server: $schema=https://aka.ms/winget-manifest")
set(identity "PackageIdentifier: ${q_ID}\nPackageVersion: ${q_version}\n")
set(tail "ManifestVersion: '${manifest_version}'\n")

set(version_manifest "${head}.version.${manifest_version}.schema.json\n${identity}")
string(APPEND version_manifest "DefaultLocale: ${q_LOCALE}\nManifestType: 'version'\n${tail}")

set(locale_manifest "${head}.defaultLocale.${manifest_version}.schema.json\n${identity}")
string(APPEND locale_manifest "PackageLocale: ${q_LOCALE}\nPublisher: ${q_publisher}\nPackageName: ${q_name}\n")
if(NOT home_page STREQUAL "")
  string(APPEND locale_manifest "PackageUrl: ${q_home_page}\n")
endif()
string(APPEND locale_manifest "License: ${q_LICENSE}\nShortDescription: ${q_SHORT_DESCRIPTION}\n")
string(APPEND locale_manifest "ManifestType: 'defaultLocale'\n${tail}")

# The switches and exit codes of the setup program; the install location switch takes the
# folder itself, and a run finds and updates an installation there.
set(installer_manifest "${head}.installer.${manifest_version}.schema.json\n${identity}")
string(APPEND installer_manifest [=[
InstallerType: 'exe'
Scope: 'machine'
InstallModes:
- 'interactive'
- 'silent'
- 'silentWithProgress'
InstallerSwitches:
  Silent: '/AUTO /SILENT /SUPPRESSMSGBOXES'
  SilentWithProgress: '/AUTO /SUPPRESSMSGBOXES'
  InstallLocation: '/AUTO="<INSTALLPATH>"'
  Log: '/LOG="<LOGPATH>"'
ExpectedReturnCodes:
- InstallerReturnCode: 1602
  ReturnResponse: 'cancelledByUser'
- InstallerReturnCode: 1618
  ReturnResponse: 'installInProgress'
- InstallerReturnCode: 3010
  ReturnResponse: 'rebootRequiredToFinish'
- InstallerReturnCode: 112
  ReturnResponse: 'diskFull'
UpgradeBehavior: 'install'
ElevationRequirement: 'elevatesSelf'
]=])
if(NOT release_date STREQUAL "")
  string(APPEND installer_manifest "ReleaseDate: ${q_release_date}\n")
endif()
string(APPEND installer_manifest "AppsAndFeaturesEntries:\n- DisplayName: ${q_name}\n")
string(APPEND installer_manifest "  Publisher: ${q_publisher}\n  DisplayVersion: ${q_display_version}\n")
string(APPEND installer_manifest "  ProductCode: ${q_product_code}\n")
string(APPEND installer_manifest "Installers:\n- Architecture: ${q_ARCHITECTURE}\n  InstallerUrl: ${q_URL}\n")
string(APPEND installer_manifest "  InstallerSha256: ${q_sha256}\nManifestType: 'installer'\n${tail}")

file(WRITE "${OUTPUT_DIR}/${ID}.yaml" "${version_manifest}")
file(WRITE "${OUTPUT_DIR}/${ID}.locale.${LOCALE}.yaml" "${locale_manifest}")
file(WRITE "${OUTPUT_DIR}/${ID}.installer.yaml" "${installer_manifest}")
