# Texts compiled into the program. They must stay the same for as long as
# files written with them are to be read; change them only for a new install
# base. Only the default password is ever shown to the user.
set(TOLVANE_DEFAULT_PROGRAM_PASSWORD "admin"
    CACHE STRING "Initial program password (5 lower-case letters)")
set(TOLVANE_PASSWORD_SALT
    "HN1aMnj9rKfNoaTDbkzYy8s5ODmslP1K3luV4IQYfmT3pcNPFwegHZzgDN84RZcRbIXjYMyj3kJ1FkHH6u6q0f49Chk8APtF7Sluovogh9nAR9EvbSMO94yd0LsAG0YHZ7NKmeXOnCEVQ0GJ2wUJIgLigeIKbRhZK8ahJekS6qJ4vjP3Yt7pyIgzjBXWVggvFtigwRf2z4IaD0apXc3hE5jKWURj5ZvCHBuCNFDJy3NvIgUWDLepoY6J6G7u9f7"
    CACHE STRING "Salt appended to a password before its marker is computed (255 letters and digits)")
set(TOLVANE_SETTINGS_FILE_KEY
    "cz3TCLStimkg168msJT17pybbCxHuFMA797rcU1ggwQb6qJ8XMBcIflcdAstN5MOdgQhRx4J044JENLjVJ7Rkv31ZPR0qm99NDomcMwdrpPzO8wqFbSTCxEv"
    CACHE STRING "Key prefix of the settings file (120 letters and digits)")
set(TOLVANE_DB_PASSWORD_FIELD_KEY
    "BLmNcde3qkXwn631hRIAIr6XBGBViU9ouD6vZOZgktynhWexMRZIJVlo3BobQsVkRZkp1Dk2O6MnONcfAoBDimPaDsvgXlMByBwskdxHmYTUOo69j18WTnRg"
    CACHE STRING "Key prefix of the stored database key (120 letters and digits)")
set(TOLVANE_SMS_ACCOUNT_FIELD_KEY
    "Y6z3leHOHZ3aybCDaDaQP82RgloZgsKvUx6sWFnng8gQkAp66zsEsAcZfT2LNJj0AQTCOztEc6RtGO2tqyR00Jwz2sIROhJ0jzGCvwOBZKpgGVERFrf"
    CACHE STRING "Key prefix of the SMS account values (115 letters and digits)")
set(TOLVANE_EMAIL_ACCOUNT_FIELD_KEY
    "R4KkzmvnSkqclN1P3DrgMo8C9lYNS1YsQ6Qre0nk9tFMrhq72VHGAuO6nuCQNJxPRGueuPPXqmIsIDueQCQn7f6qpGnP2RjlLQYdim3r9iJqTWISTiP"
    CACHE STRING "Key prefix of the email account values (115 letters and digits)")

# Addresses the about window and the version check use. The defaults are
# reserved example names, so an unconfigured build never reaches anybody's
# real server; a release sets them to the maker's and the provider's hosts.
set(TOLVANE_MAKER_HOST "tolvane.example.org"
    CACHE STRING "Host name of the maker's web server (version page and product page)")
set(TOLVANE_DEFAULT_SMS_PROVIDER "sms-provider.example.net"
    CACHE STRING "Domain, without www., of the SMS provider the settings window offers by default")
set(TOLVANE_DONATION_URL ""
    CACHE STRING "Address of the donation page; empty hides the about window's donation picture")

function(tolvane_check_setting name value pattern)
  if(NOT value MATCHES "${pattern}")
    message(FATAL_ERROR "${name} does not have the required form ${pattern}")
  endif()
endfunction()
tolvane_check_setting(TOLVANE_DEFAULT_PROGRAM_PASSWORD "${TOLVANE_DEFAULT_PROGRAM_PASSWORD}" "^[a-z][a-z][a-z][a-z][a-z]$")
foreach(pair "TOLVANE_PASSWORD_SALT;255" "TOLVANE_SETTINGS_FILE_KEY;120" "TOLVANE_DB_PASSWORD_FIELD_KEY;120"
             "TOLVANE_SMS_ACCOUNT_FIELD_KEY;115" "TOLVANE_EMAIL_ACCOUNT_FIELD_KEY;115")
  list(GET pair 0 name)
  list(GET pair 1 len)
  string(LENGTH "${${name}}" actual)
  if(NOT actual EQUAL len OR NOT "${${name}}" MATCHES "^[A-Za-z0-9]+$")
    message(FATAL_ERROR "${name} must be ${len} letters and digits")
  endif()
endforeach()

# Both names go into web addresses and the about text, so they must be plain host names.
foreach(name TOLVANE_MAKER_HOST TOLVANE_DEFAULT_SMS_PROVIDER)
  tolvane_check_setting(${name} "${${name}}" "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
endforeach()
# Written into the program as a C++ text, so no quotes, backslashes or spaces.
if(NOT TOLVANE_DONATION_URL STREQUAL "")
  tolvane_check_setting(TOLVANE_DONATION_URL "${TOLVANE_DONATION_URL}" "^https?://[^\"\\ ]+$")
endif()

# The application id (desktop entry, AppStream id, icon name): the maker's
# host name reversed, e.g. tolvane.example.org gives org.example.tolvane.
string(REPLACE "." ";" tolvane_host_parts "${TOLVANE_MAKER_HOST}")
list(REVERSE tolvane_host_parts)
list(JOIN tolvane_host_parts "." TOLVANE_APP_ID)
string(TOLOWER "${TOLVANE_APP_ID}" TOLVANE_APP_ID)
if(NOT TOLVANE_APP_ID MATCHES "^[a-z][a-z0-9-]*(\\.[a-z0-9][a-z0-9-]*)+$")
  message(FATAL_ERROR "TOLVANE_MAKER_HOST must have at least two parts to make an application id")
endif()

configure_file(${CMAKE_SOURCE_DIR}/src/common/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
