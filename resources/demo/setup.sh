#!/bin/sh
# The demo's stand-in for a release's setup program: the web update downloaded and started
# it. It only says so; a real setup would now install the new release.
printf '\n*** Demo: the web update started the downloaded setup program\n*** %s\n*** A real setup would now install the new release.\n\n' "$0"
