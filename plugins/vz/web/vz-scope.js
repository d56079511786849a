// response graph
