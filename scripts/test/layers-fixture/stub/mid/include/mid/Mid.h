// mid
