# What every Windows program of ours declares in its manifest: the code page of
# the Japanese locale, whatever the system's own is (Windows 11 and Wine honour
# it; older systems ignore it, and the programs check what they got). Not UTF-8:
# the programs speak the ANSI code page 932 on purpose.
set(KSQ_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(KSQ_ACTIVE_CODE_PAGE [=[      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">ja-JP</activeCodePage>]=])
set(KSQ_CODE_PAGE_SETTING "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">
    <windowsSettings>
${KSQ_ACTIVE_CODE_PAGE}
    </windowsSettings>
  </application>")

# ksq_console_resources(TARGET NAME FILE DESCRIPTION): the manifest and the
# version resource of a command-line program.
function(ksq_console_resources target name file description)
  set(KSQ_PROGRAM_NAME "${name}")
  set(KSQ_PROGRAM_FILE "${file}")
  set(KSQ_PROGRAM_DESCRIPTION "${description}")
  set(KSQ_PROGRAM_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${name}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/console.manifest.in ${KSQ_PROGRAM_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/console.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc @ONLY)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}.rc PROPERTIES
    OBJECT_DEPENDS ${KSQ_PROGRAM_MANIFEST})
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
endfunction()
