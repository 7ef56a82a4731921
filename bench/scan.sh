#!/usr/bin/env bash
# The scan of a folder of 5,000 camera-like pictures in each order, from the page cache and,
# when the machine lets us drop it (root outside a container), from disk. Each picture is a small
# JPEG with an EXIF block (Orientation, DateTimeOriginal) followed by 80 KiB of data, more than
# the 65 KiB that "taken" reads of each file (a phone's 3 MB would only fill the disk).
#
#   bash bench/scan.sh [BUILD_DIR]         (default build/; builds the scan_bench target)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${1:-$top/build}
count=${SCAN_PICTURES:-5000}
cmake --build "$build" --target scan_bench >/dev/null
folder=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-scan-XXXXXX")
trap 'rm -rf "$folder"' EXIT

# One picture with its EXIF block, then padding after EOI as a big file's data would be.
python3 - "$folder" "$count" <<'PY'
import os, struct, subprocess, sys
folder, count = sys.argv[1], int(sys.argv[2])
ppm = b"P6 64 48 255\n" + bytes((x * 4 + y) % 256 for y in range(48) for x in range(64) for _ in range(3))
jpeg = subprocess.run(["cjpeg", "-quality", "90"], input=ppm, capture_output=True, check=True).stdout
def tiff(day):
    date = b"2024:05:%02d 10:00:00\0" % day
    exif_ifd = 8 + 2 + 2 * 12 + 4
    return (b"II*\0" + struct.pack("<IH", 8, 2) + struct.pack("<HHIHH", 0x0112, 3, 1, 6, 0)
            + struct.pack("<HHII", 0x8769, 4, 1, exif_ifd) + struct.pack("<I", 0)
            + struct.pack("<H", 1) + struct.pack("<HHII", 0x9003, 2, 20, exif_ifd + 18)
            + struct.pack("<I", 0) + date)
padding = os.urandom(80 << 10)
for i in range(count):
    payload = b"Exif\0\0" + tiff(1 + i % 28)
    with open(os.path.join(folder, "IMG_%04d.jpg" % ((i * 7919) % count)), "wb") as out:
        out.write(jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload
                  + jpeg[2:] + padding)
PY

echo "Scan of $count pictures ($(du -sh "$folder" | cut -f1)), median of 5 rounds:"
echo "From the page cache:"
"$build/scan_bench" "$folder" 5
if sync && echo 3 2>/dev/null >/proc/sys/vm/drop_caches; then
  echo "From disk (caches dropped before each order):"
  for order in name taken; do
    echo 3 >/proc/sys/vm/drop_caches
    "$build/scan_bench" "$folder" 1 | grep "^$order "
  done
else
  echo "(cannot drop the page cache here, so no figure from disk)"
fi
