# The resource reader tests' module, compiled by llvm-rc from a script as the
# saver's own resources are. Link resfile_fixture_resources into the tests;
# it also tells them where the fixture's source files lie, to compare with.
lumen_add_resources(resfile_fixture_resources "${CMAKE_CURRENT_LIST_DIR}/fixtures/resfile_fixture.rc" resfileFixture)
target_compile_definitions(resfile_fixture_resources INTERFACE
    LUMEN_RESFILE_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
