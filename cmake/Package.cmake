# The Debian package, made by `cpack` from the install rules of the targets
# (./kavelin.sh package configures a tree for it: prefix /usr, the flags of
# dpkg-buildflags, KAVELIN_DEBIAN_PACKAGE=ON).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KAVELIN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KAVELIN_MAINTAINER})
# kavelin_<version>_<architecture>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "response time of an IBM MQ or AMQP 1.0 messaging path")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "KAVELIN puts a message on a sender queue, gets the same message back by its
message identifier from a receiver queue and reports every round trip: in a
window with a live graph, a result table and statistics, or unattended from
the command line, cron or a systemd service, with a results file, JSON Lines
and Prometheus metrics.
.
It talks to IBM MQ through its own MQI client libraries when they are
installed, to AMQP 1.0 brokers such as RabbitMQ through Qpid Proton, and
comes with a built-in queue manager for trying it out.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cron")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "traceroute | iputils-tracepath")
# The package's own scripts: the private libraries need no ldconfig, which
# CPack would call for anything below /usr/lib.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/docs/package/postinst ${CMAKE_SOURCE_DIR}/docs/package/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# The service template is made at install time from CMAKE_INSTALL_PREFIX:
# it must be /usr there, with the staging folder as DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE OFF)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
