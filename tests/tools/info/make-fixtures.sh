#!/usr/bin/env bash
# Remakes the Info fixtures from their texinfo sources (needs makeinfo, of
# Debian's texinfo package): each manual whole, and the sample split in
# parts of about 8 KB, as a long manual is installed.
set -euo pipefail
cd "$(dirname "$0")"
makeinfo --no-split -o whole/sample.info sample.texi
makeinfo --no-split -o whole/other.info other.texi
rm -f split/sample.info*
makeinfo --split-size=8000 -o split/sample.info sample.texi
