#!/bin/sh
# loadsim on a 16 MB tmpfs that fills six seconds into the play: the books, the stores and
# every line of the log files must come through whole. Mounting needs root; without it the
# test is skipped (exit 77).
# Usage: fulldisk.sh LOADSIM DIR
loadsim=$1
dir=$2
mkdir -p "$dir" || exit 1
mount -t tmpfs -o size=16m none "$dir" 2>/dev/null || { echo "no tmpfs can be mounted here"; exit 77; }
trap 'umount -l "$dir"' EXIT
"$loadsim" --data "$dir/run" --sessions 200 --tables 20 --seconds 25 --fill-after 6
