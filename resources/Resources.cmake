# The player side's embedded files: the client bundle made here at build time, jQuery from
# Debian's libjs-jquery, and the committed images and sounds of resources/. Included from
# the top CMakeLists.txt after the libraries exist.

find_program(ZR_ESBUILD esbuild)
if(NOT ZR_ESBUILD)
  message(FATAL_ERROR "esbuild not found: run scripts/setup")
endif()
set(ZR_JQUERY_MIN /usr/share/javascript/jquery/jquery.min.js)
if(NOT EXISTS ${ZR_JQUERY_MIN})
  message(FATAL_ERROR "${ZR_JQUERY_MIN} not found (package libjs-jquery): run scripts/setup")
endif()
# SHA-256 for the login proof: Debian's libjs-cryptojs, put in front of the client bundle
# (it defines the global CryptoJS the client's crypto module uses).
set(ZR_CRYPTOJS_SHA256 /usr/share/javascript/cryptojs/rollups/sha256.js)
if(NOT EXISTS ${ZR_CRYPTOJS_SHA256})
  message(FATAL_ERROR "${ZR_CRYPTOJS_SHA256} not found (package libjs-cryptojs): run scripts/setup")
endif()

# The client: client/src/main.js bundled as one classic script that sets the global
# `poker`, the style sheet bundled and minified, the HTML fragment and the manifest copied.
set(zr_client_src ${CMAKE_SOURCE_DIR}/client)
set(zr_client_out ${CMAKE_BINARY_DIR}/client)
file(GLOB_RECURSE zr_client_js CONFIGURE_DEPENDS ${zr_client_src}/src/*.js)
file(GLOB_RECURSE zr_client_css CONFIGURE_DEPENDS ${zr_client_src}/*.css)
set(zr_browsers es2017,chrome70,firefox68,safari12)
add_custom_command(
  OUTPUT ${zr_client_out}/poker.min.js
  COMMAND ${ZR_ESBUILD} ${zr_client_src}/src/main.js --bundle --minify --format=iife
          --target=${zr_browsers} --log-level=warning --outfile=${zr_client_out}/poker.bundle.js
  COMMAND ${CMAKE_COMMAND} -DOUT=${zr_client_out}/poker.min.js
          -DFIRST=${ZR_CRYPTOJS_SHA256} -DSECOND=${zr_client_out}/poker.bundle.js
          -P ${CMAKE_SOURCE_DIR}/cmake/ZrConcat.cmake
  DEPENDS ${zr_client_js} ${ZR_CRYPTOJS_SHA256} ${CMAKE_SOURCE_DIR}/cmake/ZrConcat.cmake
  COMMENT "Bundling the player client script"
  VERBATIM)
add_custom_command(
  OUTPUT ${zr_client_out}/poker.min.css
  COMMAND ${ZR_ESBUILD} ${zr_client_src}/poker.css --bundle --minify --external:Image?*
          --target=${zr_browsers} --log-level=warning --outfile=${zr_client_out}/poker.min.css
  DEPENDS ${zr_client_css}
  COMMENT "Bundling the player client style sheet"
  VERBATIM)
add_custom_command(
  OUTPUT ${zr_client_out}/client.htm ${zr_client_out}/manifest.json
  COMMAND ${CMAKE_COMMAND} -E copy ${zr_client_src}/client.htm ${zr_client_src}/manifest.json
          ${zr_client_out}/
  DEPENDS ${zr_client_src}/client.htm ${zr_client_src}/manifest.json
  VERBATIM)
add_custom_target(zr_client_bundle DEPENDS
  ${zr_client_out}/poker.min.js ${zr_client_out}/poker.min.css
  ${zr_client_out}/client.htm ${zr_client_out}/manifest.json)

set(zr_img ${CMAKE_SOURCE_DIR}/resources/images)
set(zr_snd ${CMAKE_SOURCE_DIR}/resources/sounds)
set(zr_player_images
  Block ChatStats Checked Chop Close CloseHover Grad16H Grad32H Grad16 Grad20 Grad25 Grad30
  Grad35 Grad40 Max MaxHover Min MinHover ZRLogo Rabbit RadioChecked Resize RunTwice Seat
  SeatEmpty TableIcons TotalPlate Unchecked
  Logo MobileIcon Cards1 Cards2 Cards3 Cards4 Chips Avatars)
set(zr_player_entries
  ClientHtm ${zr_client_out}/client.htm
  JQueryMinJs ${ZR_JQUERY_MIN}
  PokerMinCss ${zr_client_out}/poker.min.css
  PokerMinJs ${zr_client_out}/poker.min.js
  Manifest ${zr_client_out}/manifest.json
  Loader ${zr_img}/Loader.gif
  ZRTable ${zr_img}/ZRTable.jpg)
foreach(img ${zr_player_images})
  list(APPEND zr_player_entries ${img} ${zr_img}/${img}.png)
endforeach()
foreach(snd beep bet card check login pot)
  string(SUBSTRING ${snd} 0 1 first)
  string(TOUPPER ${first} first)
  string(SUBSTRING ${snd} 1 -1 rest)
  list(APPEND zr_player_entries ${first}${rest}Ogg ${zr_snd}/${snd}.ogg
                                ${first}${rest}Mp3 ${zr_snd}/${snd}.mp3)
endforeach()

zr_embed_resources(TARGET zr_players TABLE PlayerResources DEPENDS zr_client_bundle
                   ENTRIES ${zr_player_entries})
