/* The curve compressor faceplate module: <jx-ostrel>. */
