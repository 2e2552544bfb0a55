# The Debian package, made from the build folder with `cpack -G DEB`. It holds
# what `cmake --install` installs, below /usr.
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR "Tolvane")
set(CPACK_PACKAGE_CONTACT "Tolvane maintainers <maintainers@${TOLVANE_MAKER_HOST}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "secure contact organizer")
set(CPACK_PACKAGE_DESCRIPTION
    "Tolvane keeps contacts, grouped in categories, in an encrypted database,
and its settings, with the mail and SMS accounts, in a file encrypted under
the program password. The whole program can be locked behind that password,
and contacts can be exported to and imported from CSV files.
tolvane-cli reaches the same contacts from a terminal and from scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${TOLVANE_MAKER_HOST}/")
# The dependencies are read from the libraries the program is linked with,
# so they name the SQLCipher the build really used.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Two things the linked libraries cannot tell: the symbols the program calls
# exist in SQLCipher 3 as well, but only SQLCipher 4 reads and writes the
# program's database format; and the SVG icons are drawn by Qt plugins, which
# are loaded at run time, not linked.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqlcipher1 (>= 4.0), libqt6svg6")

include(CPack)
