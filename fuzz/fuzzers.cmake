# One target per parser of outside input; seeds in fuzz/corpus/<name>/.
add_fuzzer(image)
