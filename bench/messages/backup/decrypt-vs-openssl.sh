#!/bin/bash
# Decrypting one backup file through the probe against `openssl enc -d -aes-256-cbc` on the same
# bytes, side by side in one run: a file of random bytes (415 MiB unless SIZE_MIB says otherwise)
# is encrypted once with AES-256-CBC and a zero IV, then both programs decrypt it ROUNDS times,
# in alternating order, each into a fresh file. Prints each program's median wall-clock and
# processor (user + system) time and their ratios; the probe should stay within 1.2 times
# openssl. Usage: decrypt-vs-openssl.sh PROBE (the built pelliton-probe).
set -euo pipefail

probe=${1:?usage: decrypt-vs-openssl.sh PATH-TO-pelliton-probe}
size_mib=${SIZE_MIB:-415}
rounds=${ROUNDS:-7}
folder=$(mktemp -d)
chmod 700 "$folder"
trap 'rm -rf "$folder"' EXIT

key=$(head -c 32 /dev/urandom | od -An -tx1 -v | tr -d ' \n')
printf %s "$key" >"$folder/key"
iv=00000000000000000000000000000000
head -c $((size_mib * 1024 * 1024)) /dev/urandom |
    openssl enc -e -aes-256-cbc -K "$key" -iv "$iv" -out "$folder/cipher"

# Runs a command and prints "wall cpu" in seconds.
timed() {
    /usr/bin/time -f '%e %U %S' -o "$folder/time" "$@" >/dev/null
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$folder/time"
}
run_openssl() {
    rm -f "$folder/openssl.out"
    timed openssl enc -d -aes-256-cbc -nopad -K "$key" -iv "$iv" -in "$folder/cipher" -out "$folder/openssl.out"
}
run_probe() {
    rm -f "$folder/probe.out"
    timed "$probe" decrypt "$folder/cipher" "$folder/probe.out" --key-file "$folder/key"
}

: >"$folder/openssl.times"
: >"$folder/probe.times"
for ((round = 0; round < rounds; ++round)); do
    if ((round % 2 == 0)); then
        run_openssl >>"$folder/openssl.times"
        run_probe >>"$folder/probe.times"
    else
        run_probe >>"$folder/probe.times"
        run_openssl >>"$folder/openssl.times"
    fi
done
# The probe strips the padding that openssl was told to keep.
cmp -s <(head -c "$(stat -c %s "$folder/probe.out")" "$folder/openssl.out") "$folder/probe.out" ||
    { echo "the probe's plaintext differs from openssl's" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
openssl_wall=$(cut -d' ' -f1 "$folder/openssl.times" | median)
openssl_cpu=$(cut -d' ' -f2 "$folder/openssl.times" | median)
probe_wall=$(cut -d' ' -f1 "$folder/probe.times" | median)
probe_cpu=$(cut -d' ' -f2 "$folder/probe.times" | median)
awk -v ow="$openssl_wall" -v oc="$openssl_cpu" -v pw="$probe_wall" -v pc="$probe_cpu" -v mib="$size_mib" \
    -v rounds="$rounds" 'BEGIN {
        printf "%d MiB, %d rounds, medians\n", mib, rounds
        printf "openssl enc -d: wall %.3f s, cpu %.3f s\n", ow, oc
        printf "pelliton-probe: wall %.3f s, cpu %.3f s\n", pw, pc
        printf "ratio: wall %.2f, cpu %.2f\n", pw / ow, pc / oc
    }'
