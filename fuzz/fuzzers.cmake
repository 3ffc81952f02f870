# One target per parser of outside input; seeds in fuzz/corpus/<name>/.
add_fuzzer(image)
add_fuzzer(lz)
add_fuzzer(deflate)
add_fuzzer(iso)
add_fuzzer(wav)
add_fuzzer(mp3)
