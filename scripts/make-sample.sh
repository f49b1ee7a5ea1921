#!/usr/bin/env bash
# Writes the bundled sample: a short H.264/AAC video with a test picture and a tone, and a SAMI
# subtitle file beside it with Korean and English classes. Usage: make-sample.sh OUTDIR
set -euo pipefail
out="${1:-out/sample}"
mkdir -p "$out"
video="$out/sample.mp4"
smi="$out/sample.SMI"
if [ ! -s "$video" ]; then
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=640x360:rate=25:duration=6" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=6" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 \
    -c:a aac -b:a 96k -shortest "$video"
fi
if [ ! -s "$smi" ]; then
  cat > "$smi" <<'SAMI'
<SAMI>
<HEAD>
<TITLE>ZorbelPlayerViewer sample</TITLE>
<STYLE TYPE="text/css">
<!--
P { font-family: NanumGothic; text-align: center; }
.KRCC { Name: Korean; lang: ko-KR; SAMIType: CC; }
.ENCC { Name: English; lang: en-US; SAMIType: CC; }
-->
</STYLE>
</HEAD>
<BODY>
<SYNC Start=0><P Class=KRCC>안녕하세요, 조벨 플레이어입니다.
<SYNC Start=0><P Class=ENCC>Hello, this is the Zorbel player.
<SYNC Start=2000><P Class=KRCC><font color="#FFFF00">자막</font>은 <b>SAMI</b> 파일에서 옵니다.
<SYNC Start=2000><P Class=ENCC><font color="#FFFF00">Subtitles</font> come from a <b>SAMI</b> file.
<SYNC Start=4000><P Class=KRCC>두 줄짜리<br>자막도 됩니다.
<SYNC Start=4000><P Class=ENCC>Two-line<br>subtitles work too.
</BODY>
</SAMI>
SAMI
fi
echo "$video"
