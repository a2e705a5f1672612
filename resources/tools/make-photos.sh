#!/bin/sh
# Regenerate resources/photos/photo301.bmp, photo302.bmp and
# resources/morvante.ico from the sample photographs of python3-skimage.
# A maintainer's tool: the generated files are committed, the build never
# runs this. Needs the Debian packages python3-skimage and imagemagick.
# Extra arguments go to make_photos.py (--out, --source, --convert).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
convert=/usr/bin/convert
source_dir=/usr/lib/python3/dist-packages/skimage/data
for need in "$convert" "$source_dir/coffee.png" "$source_dir/astronaut.png" \
    /usr/lib/x86_64-linux-gnu/libimagequant.so.0; do
    if [ ! -e "$need" ]; then
        echo "make-photos: missing $need (apt-get install imagemagick python3-skimage libimagequant0)" >&2
        exit 1
    fi
done
OMP_NUM_THREADS=1 exec /usr/bin/python3 "$here/make_photos.py" --convert "$convert" \
    --source "$source_dir" "$@"
