# The console's embedded files: the application of console/ (its modules, with the player
# client's DOM builder and login digest, bundled and its style sheet minified by esbuild at
# build time, with the player client's SHA-256, Debian's libjs-cryptojs, in front), its page
# fragment as it stands, the manifest of resources/admin/, jQuery from Debian's
# libjs-jquery, its own images, and the images it shares with the player client.
# Included from the top CMakeLists.txt after resources/Resources.cmake.

set(zr_admin_src ${CMAKE_SOURCE_DIR}/resources/admin)
set(zr_console_src ${CMAKE_SOURCE_DIR}/console)
set(zr_admin_out ${CMAKE_BINARY_DIR}/admin)
file(GLOB_RECURSE zr_console_js CONFIGURE_DEPENDS ${zr_console_src}/src/*.js)
add_custom_command(
  OUTPUT ${zr_admin_out}/admin.min.js
  COMMAND ${ZR_ESBUILD} ${zr_console_src}/src/main.js --bundle --minify --format=iife
          --target=${zr_browsers} --log-level=warning --outfile=${zr_admin_out}/admin.bundle.js
  COMMAND ${CMAKE_COMMAND} -DOUT=${zr_admin_out}/admin.min.js
          -DFIRST=${ZR_CRYPTOJS_SHA256} -DSECOND=${zr_admin_out}/admin.bundle.js
          -P ${CMAKE_SOURCE_DIR}/cmake/ZrConcat.cmake
  DEPENDS ${zr_console_js} ${zr_client_src}/src/crypto.js ${zr_client_src}/src/dom.js
          ${ZR_CRYPTOJS_SHA256} ${CMAKE_SOURCE_DIR}/cmake/ZrConcat.cmake
  COMMENT "Bundling the console script"
  VERBATIM)
add_custom_command(
  OUTPUT ${zr_admin_out}/admin.min.css
  COMMAND ${ZR_ESBUILD} ${zr_console_src}/console.css --bundle --minify --target=${zr_browsers}
          --log-level=warning --outfile=${zr_admin_out}/admin.min.css
  DEPENDS ${zr_console_src}/console.css
  COMMENT "Bundling the console style sheet"
  VERBATIM)
add_custom_target(zr_admin_bundle DEPENDS ${zr_admin_out}/admin.min.js ${zr_admin_out}/admin.min.css)

set(zr_admin_entries
  AdminHtm ${zr_console_src}/admin.htm
  AJQueryMinJs ${ZR_JQUERY_MIN}
  AdminMinCss ${zr_admin_out}/admin.min.css
  AdminMinJs ${zr_admin_out}/admin.min.js
  AManifest ${zr_admin_src}/manifest.json)
foreach(img Drive Folder Loader)
  list(APPEND zr_admin_entries ${img} ${zr_admin_src}/images/${img}.png)
endforeach()
foreach(img Checked Close CloseHover Grad16H Grad32H Grad16 Grad20 Grad25 Grad30 Grad35 Grad40
            MobileIcon RadioChecked Resize Unchecked)
  list(APPEND zr_admin_entries ${img} ${zr_img}/${img}.png)
endforeach()

zr_embed_resources(TARGET zr_admin TABLE AdminResources DEPENDS zr_admin_bundle
                   ENTRIES ${zr_admin_entries})
