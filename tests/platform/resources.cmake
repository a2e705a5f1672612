# The resource reader tests' module, compiled by llvm-rc from a script as the
# saver's own resources are. Link resfile_fixture_resources into the tests;
# it also tells them where the fixture's source files lie, to compare with.
lumen_add_resources(resfile_fixture_resources "${CMAKE_CURRENT_LIST_DIR}/fixtures/resfile_fixture.rc" resfileFixture)
target_compile_definitions(resfile_fixture_resources INTERFACE
    LUMEN_RESFILE_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")

# The dialog manager tests' module: dialog templates compiled as the saver's are.
lumen_add_resources(dialog_fixture_resources "${CMAKE_CURRENT_LIST_DIR}/fixtures/dialogs.rc" dialogFixture)
