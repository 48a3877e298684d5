#!/usr/bin/env bash
# Draws the console's own images (the file browser's drive and folder icons and the
# loading picture) as SVG and renders them to resources/admin/images/. Run by hand after a
# change; the build embeds the PNG files. The console shares its other images with the
# player client (resources/images/).
set -euo pipefail
cd "$(dirname "$0")/../images"
render() { rsvg-convert -w "$2" -h "$2" -o "$1.png" /dev/stdin; }

render Drive 32 <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
  <rect x="3" y="9" width="26" height="14" rx="3" fill="#8C8C8C" stroke="#4A4A4A" stroke-width="1.5"/>
  <rect x="6" y="12" width="14" height="8" rx="1.5" fill="#B9B9B9"/>
  <circle cx="24.5" cy="16" r="2" fill="#3FBF5F"/>
</svg>
SVG

render Folder 32 <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
  <path d="M3 8 h9 l3 3 h14 v15 h-26 z" fill="#E8B64C" stroke="#9A6E16" stroke-width="1.5" stroke-linejoin="round"/>
  <path d="M3 13 h26 v13 h-26 z" fill="#F5CD6B" stroke="#9A6E16" stroke-width="1.5" stroke-linejoin="round"/>
</svg>
SVG

render Loader 64 <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
  <g fill="#5B4A2F">
    <circle cx="32" cy="8" r="5" opacity="1"/>
    <circle cx="49" cy="15" r="5" opacity="0.875"/>
    <circle cx="56" cy="32" r="5" opacity="0.75"/>
    <circle cx="49" cy="49" r="5" opacity="0.625"/>
    <circle cx="32" cy="56" r="5" opacity="0.5"/>
    <circle cx="15" cy="49" r="5" opacity="0.375"/>
    <circle cx="8" cy="32" r="5" opacity="0.25"/>
    <circle cx="15" cy="15" r="5" opacity="0.125"/>
  </g>
</svg>
SVG
