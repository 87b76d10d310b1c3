#!/bin/sh
# Plays the bundled demo song. The window frontend is not built yet, so the
# demo is rendered headless to demo.wav.
set -e
vorsel=$1
seconds=${DEMO_SECONDS:-10}
"$vorsel" --headless --seconds "$seconds" --wav demo.wav --screenshot demo.png songs/DEMO.VSL
echo "Played $seconds seconds of songs/DEMO.VSL headless: listen to $(pwd)/demo.wav"
