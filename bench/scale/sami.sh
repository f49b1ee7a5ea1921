#!/usr/bin/env bash
# Growth of the SAMI open time with the file's size: files of 1k, 10k and 100k cues in two classes
# (UTF-8, and the same in CP949, which goes through the code-page decoder), each opened as the
# subtitle filter opens one (zp-bench sami-open: read, decode, parse, index), against FFmpeg's own
# SAMI demuxer reading the same file (its whole run, start-up included). Medians of
# ZP_BENCH_RUNS (default 3) runs. Usage: sami.sh BUILD_DIR; prints
#   <series>\t<cues>\t<ours s>\t<peer s>\ts
set -uo pipefail
BUILD="${1:?usage: sami.sh BUILD_DIR}"
BIN="$BUILD/bin/zp-bench"
[ -x "$BIN" ] || { echo "sami.sh: no zp-bench in $BUILD/bin" >&2; exit 1; }
RUNS="${ZP_BENCH_RUNS:-3}"
SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/zp-sami-scale.XXXXXX")"
trap 'rm -rf "$SCRATCH"' EXIT
export ZP_DISPLAY=headless ZP_AUDIO=null

# N cues, every one in the Korean class with its English twin, 500 ms apart, each ended by &nbsp;.
write_sami() {
  awk -v n="$1" 'BEGIN {
    print "<SAMI>\n<HEAD>\n<STYLE TYPE=\"text/css\">\n<!--\nP { margin-left: 8pt; }"
    print ".KRCC { Name: Korean; lang: ko-KR; }\n.ENCC { Name: English; lang: en-US; }\n-->\n</STYLE>\n</HEAD>\n<BODY>"
    for (i = 0; i < n / 2; i++) {
      t = i * 1000
      printf "<SYNC Start=%d><P Class=KRCC>자막 %d번째 줄입니다<br><font color=\"#FFFF00\">두 번째 줄</font>\n", t, i
      printf "<SYNC Start=%d><P Class=ENCC>Subtitle number %d<br><i>second line</i>\n", t, i
      printf "<SYNC Start=%d><P Class=KRCC>&nbsp;\n<SYNC Start=%d><P Class=ENCC>&nbsp;\n", t + 500, t + 500
    }
    print "</BODY>\n</SAMI>"
  }' > "$2"
}

median() {
  local values=() v
  for ((r = 0; r < RUNS; r++)); do
    v="$("$@" 2>/dev/null)" || return 1
    values+=("$v")
  done
  printf '%s\n' "${values[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

for cues in 1000 10000 100000; do
  utf8="$SCRATCH/cues$cues.smi"
  cp949="$SCRATCH/cues$cues-cp949.smi"
  write_sami "$cues" "$utf8"
  iconv -f UTF-8 -t CP949 "$utf8" > "$cp949"
  for series in sami-open sami-open-cp949; do
    if [ "$series" = sami-open ]; then file="$utf8"; charenc=(); else file="$cp949"; charenc=(-sub_charenc CP949); fi
    ours="$(median "$BIN" sami-open "$file" "$cues")" || { echo "sami.sh: zp-bench sami-open failed on $file" >&2; ours=""; }
    peer=""
    if command -v ffmpeg >/dev/null; then
      peer="$(median "$BIN" peer-time ffmpeg -nostdin -v error "${charenc[@]}" -i "$file" -map 0 -c:s copy -f null -)" || peer=""
    fi
    printf '%s\t%s\t%s\t%s\ts\n' "$series" "$cues" "$ours" "$peer"
  done
done
