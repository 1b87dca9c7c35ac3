# Transfers through the proxy that the user's Internet settings name. A ctest fixture starts a
# small CONNECT proxy (tools/connect_proxy) that records every tunnel it opens and alone resolves
# the host names api.proxy.test and pkg.proxy.test (to the stand-in's loopback address).
#
# These tests change the Internet settings of their sandbox's prefix. The proxy and its record of
# tunnels are shared, so the entries that read the record (this one and the wizard's installs through
# the proxy) take turns.
target_sources(${TOVIK_AREA_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/proxy/ProxyTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/core/support/ApiStandin.cpp)
target_link_libraries(${TOVIK_AREA_TARGET} PRIVATE crypt32)
set(tovik_proxy_dir ${CMAKE_BINARY_DIR}/connect_proxy)
add_test(NAME proxy_start COMMAND bash ${PROJECT_SOURCE_DIR}/tools/connect_proxy/start.sh ${tovik_proxy_dir}
         --map api.proxy.test=127.0.0.1 --map pkg.proxy.test=127.0.0.1)
add_test(NAME proxy_stop COMMAND bash ${PROJECT_SOURCE_DIR}/tools/connect_proxy/stop.sh ${tovik_proxy_dir})
set_tests_properties(proxy_start PROPERTIES FIXTURES_SETUP connect_proxy)
set_tests_properties(proxy_stop PROPERTIES FIXTURES_CLEANUP connect_proxy)
set(TOVIK_AREA_FIXTURES api_standin connect_proxy)
set(TOVIK_AREA_LOCKS tovik_internet_settings)
