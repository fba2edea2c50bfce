#!/usr/bin/env bash
# Installs, from Debian's packages, everything that building, testing and running
# Tavrel needs. Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config
  # Qt 6 and its plug-ins (image formats, SVG, offscreen/xcb platforms)
  qt6-base-dev qt6-multimedia-dev qt6-image-formats-plugins qt6-svg-dev libqt6svg6
  qt6-charts-dev libqt6opengl6-dev
  qt6-qpa-plugins
  # playback for Qt Multimedia: its GStreamer backend (in libqt6multimedia6)
  # with demuxers and decoders (good: MP3, FLAC, WebM, WAV; libav: H.264, AAC;
  # ugly: WMA/WMV, RealMedia, DVD video) and sinks for PulseAudio/PipeWire
  # (good) and plain ALSA
  libqt6multimedia6 libqt6multimediawidgets6
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-alsa
  # readers
  libmediainfo-dev libexiv2-dev libpoppler-private-dev libqpdf-dev
  libzip-dev libarchive-dev libheif-dev libjxl-dev
  zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
  libpugixml-dev libtomlplusplus-dev libjpeg62-turbo-dev libpng-dev libtiff-dev
  # the scan service's worker confinement (system-call filter)
  libseccomp-dev
  libavformat-dev libavcodec-dev libavutil-dev
  # tavrel-batch's tests and benchmark: a one-node Slurm cluster
  slurm-wlm munge
  # the fixity catalog: SQLite (and its shell, for queries) and libcrypto
  libsqlite3-dev sqlite3 libssl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth hyperfine locales strace
  qpdf poppler-utils
  # the archive benchmark's outside testers and office writers; GNU tar and
  # Info-ZIP's zip also write test archives, zstd and 7z compressed ones
  p7zip-full unzip python3-docx python3-openpyxl tar zip zstd libarchive-tools
  # heif-enc writes the HEIC and AVIF test images
  libheif-examples
  # cjxl and djxl write and read the JPEG XL test images
  libjxl-tools
  # image specialists the image benchmark compares with
  libtiff-tools pngcheck jpeginfo libjpeg-turbo-progs webp imagemagick
  # the document and RAR benchmarks' outside testers
  epubcheck libxml2-utils unrar-free
  # packaging and its checks: the .deb's dependencies, desktop entry,
  # AppStream metadata, manual pages
  dpkg-dev file desktop-file-utils appstream lintian man-db
  # glyphs for the interface's emoji
  fonts-noto-color-emoji fonts-dejavu-core
)

bash "$(dirname "$0")/install_missing.sh" "${packages[@]}"
