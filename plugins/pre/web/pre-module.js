/* The preamp faceplate module: <jx-pre>. */
