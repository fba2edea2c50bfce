#!/usr/bin/env bash
# Rebuilds the media fixtures in this folder. Needs ffmpeg and mkvmerge, which
# only this script uses: the tests read the committed files and never run them.
#   apt-get install ffmpeg mkvtoolnix && bash tests/data/media/make_fixtures.sh
# Every stream is synthesised by ffmpeg's own sources (test pattern, sine tone),
# kept short and tiny so the files stay a few kilobytes each. Ogg and Matroska
# files differ in a few random identifiers from run to run, not in what
# MediaInfo reports.
set -euo pipefail
cd "$(dirname "$0")"

ff=(ffmpeg -hide_banner -loglevel error -y -bitexact)
video=(-f lavfi -i "testsrc=size=160x90:rate=10:duration=1")
tone=(-f lavfi -i "sine=frequency=440:sample_rate=8000:duration=1")
tone2=(-f lavfi -i "sine=frequency=660:sample_rate=22050:duration=1")

# A film: one H.264 video track and two AAC tracks, the first tagged English,
# the second with no language, at a different sample rate.
"${ff[@]}" "${video[@]}" "${tone[@]}" "${tone2[@]}" \
  -map 0:v -map 1:a -map 2:a \
  -c:v libx264 -preset veryslow -crf 45 -pix_fmt yuv420p \
  -c:a aac -b:a 16k -ac 1 \
  -metadata:s:a:0 language=eng -metadata:s:a:1 language=und \
  -movflags +faststart film.mp4

# Audio only, one file per common container.
"${ff[@]}" "${tone[@]}" -c:a libmp3lame -b:a 32k tone.mp3
"${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=0.25" -c:a pcm_s16le tone.wav
"${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=0.5" -c:a flac tone.flac
"${ff[@]}" "${tone[@]}" -c:a libvorbis -q:a 0 tone.ogg
# AIFF and MPEG-TS: MediaInfo reports fractional raw numbers for these.
"${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=0.25" -c:a pcm_s16be tone.aiff
"${ff[@]}" "${tone[@]}" -c:a mp2 -b:a 32k -f mpegts tone.ts

# Video, audio and a SubRip subtitle track tagged German, in Matroska, with a
# title outside ASCII.
cat > /tmp/tavrel_fixture.srt <<'SRT'
1
00:00:00,000 --> 00:00:00,800
Hallo Welt

SRT
"${ff[@]}" "${video[@]}" "${tone[@]}" -i /tmp/tavrel_fixture.srt \
  -map 0:v -map 1:a -map 2:s \
  -c:v libx264 -preset veryslow -crf 45 -pix_fmt yuv420p \
  -c:a libvorbis -q:a 0 -c:s srt -metadata:s:s:0 language=ger \
  -metadata title="Grüße – 電影" subtitled.mkv
rm -f /tmp/tavrel_fixture.srt

# Not media at all, whatever its name says.
printf 'This is a shopping list, not a film.\nmilk\nbread\n' > not_media.mp4

# Pictures without sound.
"${ff[@]}" "${video[@]}" -c:v libx264 -preset veryslow -crf 45 -pix_fmt yuv420p silent.mp4

# AAC in ADTS frames behind an ID3v2 tag, as many downloads come: MediaInfo's
# own file reader finds the stream; handed all parsers at once it found none.
"${ff[@]}" "${tone[@]}" -c:a aac -b:a 16k -ac 1 -f adts -write_id3v2 1 -metadata title=Tone tagged.aac

# Camera-style MPEG-2 in QuickTime at constant bit rate, the way HDV, IMX and
# XDCAM cameras write it: the encoder pads every picture to its share of the
# rate with zero bytes after the last slice. A flat field with a small test
# pattern keeps the pictures small enough for the padding to show within a
# few frames (a low rate for the size, a buffer that starts full).
# HDV 1080i: 1440x1080, 4:2:0, interlaced, long GOP with B-frames.
"${ff[@]}" -filter_complex "color=c=0x406080:size=1440x1080:rate=25:duration=0.12[bg];testsrc=size=320x180:rate=25:duration=0.12[fg];[bg][fg]overlay=560:450" \
  -c:v mpeg2video -pix_fmt yuv420p -g 3 -bf 1 -b:v 4M -minrate 4M -maxrate 4M -bufsize 800k -rc_init_occupancy 800k \
  -flags +ildct+ilme -top 1 hdv1080i.mov
# HDV 720p: 1280x720 progressive at 50 frames a second.
"${ff[@]}" -filter_complex "color=c=0x406080:size=1280x720:rate=50:duration=0.06[bg];testsrc=size=320x180:rate=50:duration=0.06[fg];[bg][fg]overlay=480:270" \
  -c:v mpeg2video -pix_fmt yuv420p -g 3 -bf 1 -b:v 6M -minrate 6M -maxrate 6M -bufsize 600k -rc_init_occupancy 600k hdv720p.mov
# IMX (D-10): 720x608 intra-only 4:2:2, interlaced, 10-bit DC precision.
"${ff[@]}" -filter_complex "color=c=0x406080:size=720x608:rate=25:duration=0.08[bg];testsrc=size=320x180:rate=25:duration=0.08[fg];[bg][fg]overlay=200:214" \
  -c:v mpeg2video -pix_fmt yuv422p -g 1 -b:v 4M -minrate 4M -maxrate 4M -bufsize 160k -rc_init_occupancy 160k \
  -flags +ildct+ilme -top 1 -intra_vlc 1 -dc 10 imx.mov

# WebM as ffmpeg writes it (Opus sound only), and the same stream in Matroska
# as mkvmerge (mkvtoolnix) writes it: each one cluster of small blocks.
"${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=1" -c:a libopus -b:a 16k tone.webm
mkvmerge -q -o tone.mkv tone.webm

# WebM written into a pipe, as a recorder writes it while it records: the
# Segment's size is left open (unknown), with no cues.
"${ff[@]}" "${video[@]}" "${tone[@]}" -c:v libvpx -b:v 50k -c:a libopus -b:a 16k -f webm - > recorded.webm
