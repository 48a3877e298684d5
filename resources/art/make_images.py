#!/usr/bin/env python3
"""Draws every image of resources/images as SVG and renders it with rsvg-convert and
ImageMagick. Run by hand (not by the build) after changing a drawing:

    apt-get install librsvg2-bin imagemagick fonts-dejavu-core
    resources/art/make_images.py [Name ...]

The sheets' layouts are described in resources/README.md; keep the two in step.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import avatars  # noqa: E402
import cards  # noqa: E402
import chips  # noqa: E402
import interface  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "images")


def main():
    wanted = set(sys.argv[1:])
    with tempfile.TemporaryDirectory() as tmp:
        def png(name, svg):
            if wanted and name not in wanted:
                return
            src = os.path.join(tmp, name + ".svg")
            with open(src, "w", encoding="utf-8") as f:
                f.write(svg)
            dst = os.path.join(OUT, name + ".png")
            subprocess.run(["rsvg-convert", "-o", dst, src], check=True)
            # Smallest lossless form; no time stamps, so a re-run gives the same bytes.
            subprocess.run(["convert", dst, "-strip", "-define", "png:compression-level=9",
                            "-define", "png:exclude-chunks=date,time", dst], check=True)

        def jpeg(name, svg):
            if wanted and name not in wanted:
                return
            src = os.path.join(tmp, name + ".svg")
            with open(src, "w", encoding="utf-8") as f:
                f.write(svg)
            mid = os.path.join(tmp, name + ".png")
            subprocess.run(["rsvg-convert", "-o", mid, src], check=True)
            subprocess.run(["convert", mid, "-strip", "-quality", "86", "-interlace", "JPEG",
                            os.path.join(OUT, name + ".jpg")], check=True)

        def gif(name, frames, delay):
            if wanted and name not in wanted:
                return
            pngs = []
            for i, svg in enumerate(frames):
                src = os.path.join(tmp, f"{name}{i:02}.svg")
                with open(src, "w", encoding="utf-8") as f:
                    f.write(svg)
                dst = os.path.join(tmp, f"{name}{i:02}.png")
                subprocess.run(["rsvg-convert", "-o", dst, src], check=True)
                pngs.append(dst)
            subprocess.run(["convert", "-delay", str(delay), "-loop", "0", "-dispose", "background",
                            *pngs, "-channel", "A", "-threshold", "50%", "+channel",
                            os.path.join(OUT, name + ".gif")], check=True)

        cards.build(png)
        chips.build(png)
        avatars.build(png)
        interface.build(png, jpeg, gif)


if __name__ == "__main__":
    main()
